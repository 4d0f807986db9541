#pragma once

// Lights as the host sees them. A `tov::Light*` is the engine's light piece, which the deferred
// renderer collects every frame. Accessors read and write the light's fields as they are (no range
// checks, no clamping); the light's placement is the world matrix of the joint or transform piece on
// its node. A GAME_POINT light keeps its radius in its distance limit.
//
// Texture slots run from 0 to 3; a slot outside them is ignored with a warning (getters then answer
// null or a zero colour). Light textures are the engine's ".txb" textures: a file name that does not
// end in ".txb" gets it appended.

#include <cstdint>

#include "zu/foundation/api.h"
#include "zu/foundation/vector.h"
#include "zu/tov/matter.h"

struct zvkTextureData;

namespace tov {

// An actor piece, as the actor class gives it.
class Actor2;

class Light : public Piece {
public:
  enum Type : uint8_t {
    DIRECTIONAL = 0,
    SPOT = 1,
    POINT = 2,
    AREA = 3,
    IES = 4,
    HEMISPHERE = 5,
    PROJECTIVESPOT = 6,
    GAME_POINT = 7,
    DECAL = 8,
  };

  // A node named "transform" with a transform piece and a light of default values (a directional
  // light of colour 0, active, every layer), held once by the grab; empty when no light could be
  // made. The caller adds the node to a scene.
  ZU_API static zuGrab<Node> create();

  ZU_API Type getLightType() const;
  // A value above DECAL is refused with a warning and the type kept.
  ZU_API void setLightType(Type type);
  ZU_API const zuVector& getColor() const;
  ZU_API void setColor(const zuVector& color);
  ZU_API float getIntensity() const;
  ZU_API void setIntensity(float intensity);
  ZU_API float getPriority() const;
  ZU_API void setPriority(float priority);
  ZU_API float getDistanceLimit() const;
  ZU_API void setDistanceLimit(float limit);
  ZU_API bool isCastShadow() const;
  ZU_API void setCastShadow(bool on);
  ZU_API bool isActive() const;
  ZU_API void setActive(bool on);
  // One bit per render layer (bit n: layer n).
  ZU_API uint32_t cullingMask() const;
  ZU_API void setCullingMask(uint32_t mask);
  // The distance limit of a GAME_POINT light, the radius of any other.
  ZU_API float getRadius() const;
  ZU_API void setRadius(float radius);
  ZU_API float getInnerRadius() const;
  ZU_API void setInnerRadius(float radius);
  // The full cone angle.
  ZU_API zuRadian getConeAngle() const;
  ZU_API void setConeAngle(const zuRadian& angle);
  // Offset x, y, scale x, y.
  ZU_API const zuVector& getUVOffsetScale() const;
  ZU_API void setUVOffsetScale(const zuVector& offsetScale);
  ZU_API const zuVector& getStartSize() const;
  ZU_API void setStartSize(const zuVector& size);
  ZU_API const zuVector& getEndSize() const;
  ZU_API void setEndSize(const zuVector& size);
  ZU_API float getThickness() const;
  ZU_API void setThickness(float thickness);
  ZU_API bool getOneshot() const;
  ZU_API void setOneshot(bool on);

  // The slot's GPU texture; null for an empty slot or one whose asynchronous load still runs.
  ZU_API zvkTextureData* getTexture(int slot);
  // Loads the file into the slot on the calling thread; the slot's previous texture goes in any case.
  ZU_API void setTexture(const char* file, int slot);
  // The same on the engine's job threads: the slot is filled when the load completes.
  ZU_API void setTextureAsync(const char* file, int slot);
  // The slot's colour as 8 bits per component give it back (0.5 reads 127/255); opaque white until set.
  ZU_API zuVector getTextureColor(int slot) const;
  ZU_API void setTextureColor(const zuVector& color, int slot);

  // The world matrix of the joint piece, else the transform piece, on the light's node; the identity
  // without either. Setting it with neither does nothing.
  ZU_API Matrix getWorldMatrix();
  ZU_API void setWorldMatrix(const Matrix& matrix);

  // Appends the actor, holding one reference (the same actor twice gives two entries). An address
  // that is no live actor piece is refused (-98) with a warning.
  ZU_API tovStatus appendActor(Actor2* actor);
  // Releases every actor of the list.
  ZU_API void clearActors();
};

}  // namespace tov
