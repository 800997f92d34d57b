#include "platform/posix/user_locale_posix.h"

namespace tarnex::platform::posix {

locale_t UserLocale() {
  static const locale_t locale = [] {
    locale_t made = newlocale(LC_ALL_MASK, "", locale_t{});
    return made != locale_t{} ? made : newlocale(LC_ALL_MASK, "C", locale_t{});
  }();
  return locale;
}

}  // namespace tarnex::platform::posix
