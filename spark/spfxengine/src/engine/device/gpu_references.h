#pragma once

// Counted references held by the device: let one go and clear the pointer (null is ignored), or take
// one more. For the graphics layer's objects and for the device's own resources alike.

namespace SPFXEngine::DirectX11 {

template <class T>
void releaseObject(T*& object) {
  if (object) object->release();
  object = nullptr;
}

template <class T>
T* addReferenceTo(T* object) {
  if (object) object->addRef();
  return object;
}

}  // namespace SPFXEngine::DirectX11
