// The unit box's 36 corners ("primitive.box.vertices", b1): position, face normal and texture
// coordinate of each, two triangles a face.
#ifndef ZU_BOX_TABLE_HLSLI
#define ZU_BOX_TABLE_HLSLI

struct zuBoxVertex
{
    float4 pos;
    float4 normal;
    float4 uv;
};

cbuffer zuBoxCB : register(b1)
{
    zuBoxVertex vertices_g[36];
};

#endif
