#pragma once

// The message window's layout ("adv_msg_wnd"), written as the GUI's XML layout files: the menu
// definition and its two layers. Each layer holds one "root_message" subtree (the two placements of
// the box, the single and multi speaker sets with 128 line and 128 ruby text nodes each and their
// name tags, the marks, six choice buttons that show their hover, press and click, and the tap area
// "msgprog"), the backlog panel "root_backlog" (the list "backlog" and its close area "backlog_cl"),
// the control buttons "root_control" and the scene list "root_scenes". The menu names the portrait
// layer too, so the screen finds the portrait subtree first and the landscape one second.

#include <string>

namespace brisk::game::tools {

// The layer's design: 1280 x 720 (landscape) or 720 x 1280 (portrait).
std::string messageWindowLayer(bool portrait);
// The top of the box's placement at the bottom of the layer ("full_window"), in design pixels.
int messageBoxTop(bool portrait);
// The menu definition, "frame/adv_msg_wnd.xml".
std::string messageWindowMenu();

// File names under a GUI root, as the resource loader finds them.
inline constexpr char kMessageWindowMenuPath[] = "frame/adv_msg_wnd.xml";
inline constexpr char kMessageWindowLandscapePath[] = "layers/adv_msg_wnd_h.gut";
inline constexpr char kMessageWindowPortraitPath[] = "layers/adv_msg_wnd_v.gut";

}  // namespace brisk::game::tools
