/*
 * Decodes a query text into a name-sorted map in the constructor and joins the map back into text
 * in toString. Decoding passes both halves of a pair through unescape, while joining escapes
 * nothing, so the two are not exact inverses.
 */
#include "brisk/src/fl/flash/net/FLURLVariables_impl.h"

#include <list>
#include <memory>

#include "brisk/src/fl/FLError_impl.h"
#include "brisk/src/fl/fl_error_messages.h"
#include "brisk/src/flcore/fl_ctor_dtor.h"
#include "brisk/src/flcore/fl_net_controller.h"

namespace brisk::fl::flash::net {

namespace {

// The module's list slot: built empty by every construction run of the ctor/dtor list.
std::unique_ptr<std::list<fl_shared_ptr<flcore::fl_object>>> sModuleList;
const flcore::fl_ctor_dtor_registration kModuleListEntry(
    [] { sModuleList = std::make_unique<std::list<fl_shared_ptr<flcore::fl_object>>>(); },
    [] { sModuleList.reset(); });

}  // namespace

FLURLVariables_impl::FLURLVariables_impl(const FLString& text) {
  if (text.isNull || text.text.empty()) return;
  const std::string& all = text.text;
  size_t offset = 0;
  // The bound includes the size because a trailing "&" leaves offset there: "a=1&" ends with
  // offset 4, an empty piece that is skipped, and the break.
  while (offset <= all.size()) {
    const size_t amp = all.find('&', offset);
    const size_t end = amp == std::string::npos ? all.size() : amp;
    if (end > offset) {
      const std::string piece = all.substr(offset, end - offset);
      // Only the first "=" separates: "a=b=c" gives the name "a" and the value "b=c".
      const size_t equals = piece.find('=');
      if (equals == std::string::npos) fl_throw_error(fl_make_shared<FLError_impl>(fl_error_2101));
      const FLString name = flcore::fl_net_controller::unescape(piece.substr(0, equals).c_str());
      const FLString value = flcore::fl_net_controller::unescape(piece.substr(equals + 1).c_str());
      (*this)[FLObjectKey(name.text)] = value;
    }
    if (amp == std::string::npos) break;
    offset = amp + 1;
  }
}

FLString FLURLVariables_impl::toString() const {
  FLString result;
  for (const auto& [key, value] : *this) {
    // Each pair adds at least its "=", so the text is empty only before the first pair.
    std::string piece = result.text.empty() ? std::string() : std::string("&");
    piece += key.text + "=" + value.text;
    result = FLString(result.text + piece);
  }
  return result;
}

}  // namespace brisk::fl::flash::net
