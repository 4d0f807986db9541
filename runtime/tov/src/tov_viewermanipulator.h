#pragma once

// The debug viewer's manipulator in the frame (render thread, under the instance mutex, with a
// debug listener): the handles of the first selected node drawn on the renderer's tool-UI layer,
// and the handle under the picker read back from that layer's part identifiers.

struct tovInstanceData;
namespace zu::gfw {
class zuCameraPiece;
}

// Before the frame's 3-D draw: the operate mode's handles at the first selected node, sized to keep
// their size on screen, the highlighted part given to the tool-UI renderer. Nothing without the
// render-UI switch, a camera, a tool-UI renderer or a selected node with a world matrix.
void tovPushManipulator(tovInstanceData* instance, zu::gfw::zuCameraPiece* camera);
// After the 3-D draw, in the same recording: the copy of the previous frame is read (its value is
// the instance's picked tool value), then the texel under the picker is copied for the next frame.
void tovPickToolHandle(tovInstanceData* instance);
// At the end of the render loop, before the renderer goes.
void tovReleaseToolPick(tovInstanceData* instance);
