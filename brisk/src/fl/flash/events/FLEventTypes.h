#pragma once

#include "brisk/flcore/fl_string.h"

// The runtime's event-type names, cursor names and FL type names: read-only texts built before main.

namespace brisk::fl::flash::events {

namespace event_type {
inline const FLString activate("activate"), added("added"), addedToStage("addedToStage"), cancel("cancel"),
    change("change"), clear("clear"), close("close"), closing("closing"), complete("complete"),
    connect("connect"), copy("copy"), cut("cut"), deactivate("deactivate"), displaying("displaying"),
    enterFrame("enterFrame"), exiting("exiting"), exitFrame("exitFrame"), frameConstructed("frameConstructed"),
    fullScreen("fullScreen"), id3("id3"), init("init"), locationChange("locationChange"),
    mouseLeave("mouseLeave"), networkChange("networkChange"), open("open"),
    flashEventsEvent("flash.events.Event"), paste("paste"), removed("removed"),
    removedFromStage("removedFromStage"), render("render"), resize("resize"), scroll("scroll"),
    select("select"), selectAll("selectAll"), soundComplete("soundComplete"),
    standardErrorClose("standardErrorClose"), standardInputClose("standardInputClose"),
    standardOutputClose("standardOutputClose"), tabChildrenChange("tabChildrenChange"),
    tabEnabledChange("tabEnabledChange"), tabIndexChange("tabIndexChange"),
    textInteractionModeChange("textInteractionModeChange"), unload("unload"), userIdle("userIdle"),
    userPresent("userPresent");
}  // namespace event_type

namespace touch_event_type {
inline const FLString proximityBegin("proximityBegin"), proximityEnd("proximityEnd"),
    proximityMove("proximityMove"), proximityOut("proximityOut"), proximityOver("proximityOver"),
    proxomityRollOut("proxomityRollOut"), proximityRollOver("proximityRollOver"), touchBegin("touchBegin"),
    touchEnd("touchEnd"), touchMove("touchMove"), touchOut("touchOut"), touchOver("touchOver"),
    touchRollOut("touchRollOut"), touchRollOver("touchRollOver"), touchTap("touchTap");
}  // namespace touch_event_type

namespace mouse_event_type {
inline const FLString click("click"), contextMenu("contextMenu"), dblClick("dblClick"),
    middleClick("middleClick"), middleMouseDown("middleMouseDown"), middleMouseUp("middleMouseUp"),
    mouseDown("mouseDown"), mouseMove("mouseMove"), mouseOut("mouseOut"), mouseOver("mouseOver"),
    mouseUp("mouseUp"), mouseWheel("mouseWheel"), releaseOutside("releaseOutside"), rightClock("rightClock"),
    rightMouseDown("rightMouseDown"), rightMouseUp("rightMouseUp"), rollOut("rollOut"), rollOver("rollOver");
}  // namespace mouse_event_type

namespace keyboard_event_type {
inline const FLString keyDown("keyDown"), keyUp("keyUp");
}  // namespace keyboard_event_type

namespace timer_event_type {
inline const FLString timer("timer"), timerComplete("timerComplete");
}  // namespace timer_event_type

namespace http_status_event_type {
inline const FLString httpResponseStatus("HttpResponseStatus"), httpStatus("HttpStatus");
}  // namespace http_status_event_type

namespace io_error_event_type {
inline const FLString ioError("ioError"), standardErrorIoError("standardErrorIoError"),
    standardInputIoError("standardInputIoError"), standardOutputIoError("standardOutputIoError");
}  // namespace io_error_event_type

namespace security_error_event_type {
inline const FLString securityError("securityError");
}  // namespace security_error_event_type

namespace progress_event_type {
inline const FLString progress("progress"), socketData("socketData");
}  // namespace progress_event_type

namespace other_event_type {
inline const FLString error("error"), link("link"), textInput("textInput");
}  // namespace other_event_type

namespace mouse_cursor {
inline const FLString arrow("arrow"), autoCursor("auto"), button("button"), hand("hand"), ibeam("ibeam");
}  // namespace mouse_cursor

}  // namespace brisk::fl::flash::events

namespace brisk::fl::mx::events::resize_event_type {
// A constant of its own, apart from the plain event's "resize".
inline const FLString resize("resize");
}  // namespace brisk::fl::mx::events::resize_event_type

namespace brisk::fl::type_name {
inline const FLString null("null"), number("number"), boolean("boolean"), flString("FLString"),
    object("object"), function("function"), xml("xml"), undefined("undefined");
}  // namespace brisk::fl::type_name
