// The box in a shadow map: its depth, and the two moments of the cascade's rule, as every caster
// writes them: (d, d^2), or (e^(k d), e^(2 k d)) with the cascade's exponent k.
cbuffer zuCascadeConstants : register(b4)
{
    float4 zuCascadeViewProjection[4];
    float4 zuShadowBufferSize;
    float4 zuCascadeShadowParam;
};

float4 main(float4 position : SV_Position) : SV_Target0
{
    float depth = saturate(position.z);
    float k = zuCascadeShadowParam.z;
    float moment = k > 0.0 ? exp(k * depth) : depth;
    return float4(moment, moment * moment, 0.0, 1.0);
}
