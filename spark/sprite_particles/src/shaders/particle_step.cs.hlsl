// One simulation step of particles kept on the device, one thread per particle. Each particle is a
// position with its remaining life (seconds) and a velocity with its size. PARTICLE_STEP_FEATURES
// selects the steps, bit by bit (variants 0-30):
//   bit 0: gravity;   bit 1: drag;   bit 2: the vector field of texture 0 (a volume over the unit
//   cube around the field origin) pushes the velocity;   bit 3: the size follows the lookup table of
//   texture 1 over the life;   bit 4: particles bounce off the plane y = ground.
// Every variant moves the particles by their velocity and counts their life down; a particle whose
// life has ended stays where it is.
#ifndef PARTICLE_STEP_FEATURES
#define PARTICLE_STEP_FEATURES 0
#endif

struct DeviceParticle
{
    float4 positionLife;
    float4 velocitySize;
};

cbuffer ParticleStepConstants : register(b0)
{
    float4 gravityStep;    // xyz gravity, w step length (seconds)
    float4 dragField;      // x drag per second, y field strength, z ground height, w bounce factor
    float4 fieldOrigin;    // xyz the field volume's lower corner, w its edge length
    float4 lifeTable;      // x the lookup table's row (0-3), y the life a particle starts with
    uint4 particleCount;   // x particles in the buffer
};

RWStructuredBuffer<DeviceParticle> particles : register(u0);
Texture3D<float4> vectorField : register(t0);
SamplerState vectorFieldSampler : register(s0);
Texture2D<float> sizeTable : register(t1);
SamplerState sizeTableSampler : register(s1);

[numthreads(64, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    if (id.x >= particleCount.x)
        return;
    DeviceParticle p = particles[id.x];
    if (p.positionLife.w <= 0.0)
        return;
    float dt = gravityStep.w;
    float3 velocity = p.velocitySize.xyz;
#if (PARTICLE_STEP_FEATURES & 1)
    velocity += gravityStep.xyz * dt;
#endif
#if (PARTICLE_STEP_FEATURES & 2)
    velocity *= saturate(1.0 - dragField.x * dt);
#endif
#if (PARTICLE_STEP_FEATURES & 4)
    float3 cell = (p.positionLife.xyz - fieldOrigin.xyz) / max(fieldOrigin.w, 1e-6);
    velocity += vectorField.SampleLevel(vectorFieldSampler, cell, 0.0).xyz * dragField.y * dt;
#endif
    float3 position = p.positionLife.xyz + velocity * dt;
#if (PARTICLE_STEP_FEATURES & 16)
    if (position.y < dragField.z && velocity.y < 0.0)
    {
        position.y = dragField.z;
        velocity.y = -velocity.y * dragField.w;
    }
#endif
    float life = p.positionLife.w - dt;
    float size = p.velocitySize.w;
#if (PARTICLE_STEP_FEATURES & 8)
    float age = saturate(1.0 - life / max(lifeTable.y, 1e-6));
    size = sizeTable.SampleLevel(sizeTableSampler, float2((lifeTable.x + 0.5) / 4.0, age), 0.0);
#endif
    particles[id.x].positionLife = float4(position, life);
    particles[id.x].velocitySize = float4(velocity, size);
}
