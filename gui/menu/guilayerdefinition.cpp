#include "gui/menu/guilayerdefinition.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>

#include "gui/core/guimanager.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/menu/guimenu.h"
#include "gui/menu/guimenucontroller.h"
#include "gui/menu/guitypedchildren.h"
#include "gui/nodes/guilayer.h"

namespace mk::gui {

namespace {

// The texts of the element's first `count` children by position, whatever their names; null for the
// missing ones.
template <size_t N>
std::array<const char*, N> childTexts(const tinyxml2::XMLElement* element) {
  std::array<const char*, N> texts{};
  const tinyxml2::XMLElement* child = element->FirstChildElement();
  for (size_t i = 0; i < N && child != nullptr; ++i, child = child->NextSiblingElement()) texts[i] = child->GetText();
  return texts;
}

float asInt(const char* text) { return text != nullptr ? float(std::atoi(text)) : 0.0f; }
float asFloat(const char* text) { return text != nullptr ? float(std::atof(text)) : 0.0f; }

bool isTrue(const tinyxml2::XMLElement* element) {
  const char* text = element->GetText();
  return text != nullptr && std::strcmp(text, "true") == 0;
}

}  // namespace

GuiLayerDefinition::GuiLayerDefinition(GuiMenu* menu) : menu_(menu) { controllers_.reserve(2); }

GuiLayerDefinition::~GuiLayerDefinition() = default;

void GuiLayerDefinition::read(const tinyxml2::XMLElement* element) {
  if (element == nullptr) return;
  const auto child = [element](const char* key) { return element->FirstChildElement(key); };
  if (const tinyxml2::XMLElement* e = child("layer")) name = e->GetText() != nullptr ? e->GetText() : "";
  if (const tinyxml2::XMLElement* e = child("backbutton")) backButton = isTrue(e) ? 1 : 0;
  if (const tinyxml2::XMLElement* e = child("backbuttonthrough")) backButtonThrough = isTrue(e) ? 1 : 0;
  if (const tinyxml2::XMLElement* e = child("offsetpos")) {
    const auto texts = childTexts<2>(e);
    offset = {asInt(texts[0]), asInt(texts[1])};
  }
  if (const tinyxml2::XMLElement* e = child("rot")) {
    const auto texts = childTexts<3>(e);
    rotation = {asFloat(texts[0]), asFloat(texts[1]), asFloat(texts[2])};
  }
  if (const tinyxml2::XMLElement* e = child("scale")) {
    const auto texts = childTexts<2>(e);
    scale = {asFloat(texts[0]), asFloat(texts[1])};
  }
  if (const tinyxml2::XMLElement* e = child("center"))
    centerAlignment = guiAlignmentFromText(e->GetText(), GuiAlignCenterMiddle);
  if (const tinyxml2::XMLElement* e = child("coodcustom")) {
    aimAlignment = guiAlignmentFromText(e->GetText(), GuiAlignCenterMiddle);
    aimAlignmentGiven = 1;
  }
  if (const tinyxml2::XMLElement* e = child("cood")) {
    const auto texts = childTexts<2>(e);
    aim = {asFloat(texts[0]), asFloat(texts[1])};
  }
  if (const tinyxml2::XMLElement* e = child("lookat")) {
    const auto texts = childTexts<3>(e);
    eye = {asFloat(texts[0]), asFloat(texts[1]), asFloat(texts[2])};
  }
  if (const tinyxml2::XMLElement* e = child("shadow")) {
    const auto texts = childTexts<6>(e);
    shadowOffset = {int32_t(asInt(texts[0])), int32_t(asInt(texts[1]))};
    shadowColor = {asFloat(texts[2]), asFloat(texts[3]), asFloat(texts[4]), asFloat(texts[5])};
    shadowOn = shadowColor[3] > 0.0f ? 1 : 0;
  }
  guiForEachTypedChild(child("triggers"), "trigger", [this](const tinyxml2::XMLElement* trigger, const char* type) {
    MenuController* controller = MenuController::create(type, menu_);
    if (controller == nullptr) return;
    controller->load(trigger);
    controllers_.emplace_back(controller);
  });
}

void GuiLayerDefinition::load(int32_t orientation, bool loadOnly) {
  layer = menu_->manager->loadLayer(name.c_str(), folder.c_str(), loadOnly);
  if (layer == nullptr) return;
  bool wantFront = false;
  for (const std::unique_ptr<MenuController>& controller : controllers_) {
    if (!controller->wantsCollisionNotifications()) continue;
    wantFront = true;
    break;
  }
  layer->menu = menu_;
  layer->setup(orientation, wantFront, backButton != 0, backButtonThrough != 0);
  layer->setDefinitionOffset(offset[0], offset[1]);
  layer->setRotation(rotation[0], rotation[1], rotation[2]);
  layer->setScale(scale[0], scale[1]);
  layer->setPivotAlignment(centerAlignment);
  layer->setAim3D(aim[0], aim[1]);
  layer->setEye3D(eye[0], eye[1], eye[2]);
  if (aimAlignmentGiven != 0) layer->setAimAlignment3D(aimAlignment);
  if (shadowOn != 0)
    layer->setShadow(float(shadowOffset[0]), float(shadowOffset[1]), shadowColor[0], shadowColor[1], shadowColor[2],
                     shadowColor[3], true);
  layer->updateThreeDFlag();
  for (const std::unique_ptr<MenuController>& controller : controllers_) controller->onLayerSetup(layer);
}

}  // namespace mk::gui
