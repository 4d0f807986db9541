// What the composition shaders share: the compositor's constant block (b1), the earlier and the later
// picture and the pattern with their samplers (t0-t2, s0-s2), the vertex stage's output, and the
// shapes the ways are made of. Effect 0 shows the earlier picture, effect 1 the later one; what lies
// outside a moved picture is black.
cbuffer CompositorBlock : register(b1) {
  float4 positions;   // start x, -start y, end x, -end y, in fractions of the target
  float effect;       // how far the composite has gone, 0 to 1
  float time;         // milliseconds since it began
  float progress;     // visibility of the composite
  float cameraValue;  // the lane camera's exposure, in stops
  float weight;       // how strongly the way's own look applies
  float reserved;
  int loopCount;      // repeats: swings, shakes, waves, rings, blows
  float power;        // strength: distance, angle, blur, block size
};

Texture2D earlier : register(t0);
Texture2D later : register(t1);
Texture2D patternImage : register(t2);
SamplerState earlierSampler : register(s0);
SamplerState laterSampler : register(s1);
SamplerState patternSampler : register(s2);

struct CompositorPixel {
  float4 position : SV_Position;
  float2 uv : TEXCOORD0;
};

static const float kPi = 3.14159265;
static const float2 kCentre = float2(0.5, 0.5);
static const float4 kOutside = float4(0.0, 0.0, 0.0, 1.0);

// Picture 0 is the earlier one, picture 1 the later one.
float4 picture(int which, float2 uv) {
  return which == 0 ? earlier.Sample(earlierSampler, uv) : later.Sample(laterSampler, uv);
}

bool inside(float2 uv) {
  return all(uv >= 0.0) && all(uv <= 1.0);
}

// The picture where uv falls on it, black elsewhere.
float4 pictureWithin(int which, float2 uv) {
  return inside(uv) ? picture(which, uv) : kOutside;
}

float4 patternTexel(float2 uv) {
  return patternImage.Sample(patternSampler, uv);
}

// The size in pixels the pictures are shown at, from how fast uv (the stage's input coordinate) moves
// from one pixel to the next.
float2 pictureSize(float2 uv) {
  return 1.0 / max(abs(float2(ddx(uv.x), ddy(uv.y))), float2(1e-6, 1e-6));
}

// Width over height as shown: distances and angles are measured in heights.
float2 aspectScale(float2 uv) {
  float2 size = pictureSize(uv);
  return float2(size.x / size.y, 1.0);
}

// 0 at both ends of the effect, 1 in the middle.
float bump(float t) {
  return sin(saturate(t) * kPi);
}

// The earlier picture into the later one at the rate, both sampled at uv.
float4 crossfade(float2 uv, float rate) {
  return lerp(picture(0, uv), picture(1, uv), saturate(rate));
}

// The same at two places, black where a place is off the picture.
float4 crossfadeWithin(float2 uv0, float2 uv1, float rate) {
  return lerp(pictureWithin(0, uv0), pictureWithin(1, uv1), saturate(rate));
}

float luminance(float3 color) {
  return dot(color, float3(0.299, 0.587, 0.114));
}

float3 sepia(float3 color) {
  return saturate(luminance(color) * float3(1.07, 0.74, 0.43));
}

float3 negative(float3 color, float amount) {
  return lerp(color, 1.0 - color, saturate(amount));
}

// Through a colour: the earlier picture turns to it by the middle, the later one comes out of it.
float4 throughColor(float2 uv0, float2 uv1, float rate, float3 color) {
  if (rate < 0.5) {
    float4 earlierTexel = pictureWithin(0, uv0);
    return float4(lerp(earlierTexel.rgb, color, rate * 2.0), earlierTexel.a);
  }
  float4 laterTexel = pictureWithin(1, uv1);
  return float4(lerp(color, laterTexel.rgb, saturate(rate * 2.0 - 1.0)), laterTexel.a);
}

// How far a wipe has passed a point at `position` (0 to 1 along its way): 0 not yet, 1 passed, soft
// over a tenth of the way.
float wipe(float position, float rate) {
  const float soft = 0.1;
  return saturate((rate * (1.0 + soft) - position) / soft);
}

// uv turned by `angle` radians about the centre, measured in heights (positive turns the picture
// anticlockwise on the screen).
float2 turned(float2 uv, float angle) {
  float2 scale = aspectScale(uv);
  float2 d = (uv - kCentre) * scale;
  float s = sin(angle), c = cos(angle);
  return kCentre + float2(c * d.x - s * d.y, s * d.x + c * d.y) / scale;
}

// uv of a picture magnified `zoom` times about the centre.
float2 zoomed(float2 uv, float zoom) {
  return kCentre + (uv - kCentre) / zoom;
}

// The picture magnified `zoom` times and smeared along the rays to the centre over `spread` of the
// distance (0: sharp).
float4 zoomBlur(int which, float2 uv, float zoom, float spread) {
  float4 sum = 0.0;
  [unroll] for (int i = 0; i < 8; ++i) {
    float along = 1.0 - spread * (i / 7.0);
    sum += pictureWithin(which, kCentre + (uv - kCentre) * along / zoom);
  }
  return sum / 8.0;
}

// Nine taps along `step` (uv units apart), weighted as a gaussian.
float4 blurAlong(int which, float2 uv, float2 step) {
  static const float weights[5] = {0.2270270, 0.1945946, 0.1216216, 0.0540541, 0.0162162};
  float4 sum = picture(which, uv) * weights[0];
  [unroll] for (int i = 1; i < 5; ++i) {
    sum += (picture(which, uv + step * i) + picture(which, uv - step * i)) * weights[i];
  }
  return sum;
}

// uv snapped to the centre of its square block; blocks grow with the amount to power / 2 of the
// picture's height (amount 0: every pixel its own block).
float2 mosaicUv(float2 uv, float amount) {
  float2 size = pictureSize(uv);
  float block = 1.0 + saturate(amount) * power * 0.5 * size.y;
  return (floor(uv * size / block) + 0.5) * block / size;
}

// uv swayed in slow waves (a dizzy spell), by the amount.
float2 swayed(float2 uv, float amount) {
  float phase = time * 0.002 + effect * 2.0 * kPi;
  float2 sway = float2(sin(uv.y * 4.0 * kPi + phase), cos(uv.x * 4.0 * kPi + phase * 0.7));
  return uv + sway * amount * power * 0.05;
}

// A swing of the shakes: loopCount and a half swings over the effect, held down at both ends.
float swing() {
  return sin(effect * kPi * (2.0 * loopCount + 1.0)) * bump(effect);
}

// The common finish: the camera's exposure and the composite's visibility.
float4 finish(float4 color) {
  if (cameraValue != 0.0) color.rgb = saturate(color.rgb * exp2(cameraValue));
  color.a *= saturate(progress);
  return color;
}
