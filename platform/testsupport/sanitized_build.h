// Test support for every layer: whether this build's programs run under the address sanitizer,
// whose runtime reads /proc (its leak check cannot work without it).
#pragma once

namespace qelo::support {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

}  // namespace qelo::support
