#pragma once
// Whether the test runs under the address sanitizer: g++ says so with __SANITIZE_ADDRESS__,
// clang with __has_feature. The sanitizer keeps freed memory in quarantine and opens
// descriptors of its own, so figures of memory and of open files are measured in the plain
// build.

namespace vantrel::testing {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool underAddressSanitizer = true;
#else
constexpr bool underAddressSanitizer = false;
#endif
#else
constexpr bool underAddressSanitizer = false;
#endif

} // namespace vantrel::testing
