// The flipbook shader's vertex stage: no vertex inputs; each point of the draw names one sprite of
// the geometry stage's sprite block, which the geometry stage expands into a quad.
struct FlipbookPoint
{
    uint sprite : SPRITE;
};

FlipbookPoint main(uint id : SV_VertexID)
{
    FlipbookPoint output;
    output.sprite = id;
    return output;
}
