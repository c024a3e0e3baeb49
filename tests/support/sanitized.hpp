// Whether this build runs under a sanitizer. The tests are built with the
// program's own flags, so this holds for the executable under test too.
#pragma once

namespace multisum::test {

// The sanitizers' own bookkeeping dwarfs the program's memory, and their
// runtimes cannot start under an address-space limit or a memory checker:
// the checks of those hold for plain builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
inline constexpr bool kSanitized = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace multisum::test
