// The host header as a 32-bit host sees it that compiles with another default
// calling convention (this file is built with -mrtd: stdcall by default).
// Every entry, callback and the exported function keep the C convention, so
// that such a host calls the module as the module was built. The checks are
// made when this file compiles; a type that took the host's default fails
// the build.
#include <type_traits>

#include "tstr/host.h"

namespace {

template <typename Result, typename... Arguments>
using CConvention = Result(__cdecl*)(Arguments...);
template <typename Result, typename... Arguments>
using HostDefault = Result (*)(Arguments...);

// The check can fail: here a pointer without a convention is stdcall.
static_assert(
    !std::is_same_v<CConvention<int16_t, const void**>, HostDefault<int16_t, const void**>>,
    "built without -mrtd: the checks below would prove nothing");

static_assert(std::is_same_v<decltype(&flt_xml), TstrTableFn>,
              "flt_xml and the type a host finds it by differ");
static_assert(std::is_same_v<TstrTableFn, CConvention<int16_t, const void**>>);
static_assert(std::is_same_v<TstrDriverNewFn,
                             CConvention<int16_t, void**, void*, void*, const char* const*>>);
static_assert(std::is_same_v<TstrDriverFreeFn, CConvention<int16_t, void*>>);
static_assert(std::is_same_v<TstrNewFn, CConvention<int16_t, TstrWord*>>);
static_assert(std::is_same_v<TstrInitFn, CConvention<int16_t, TstrWord*, const TstrWord*>>);
static_assert(std::is_same_v<TstrServiceFn, CConvention<int16_t, TstrWord*>>);
static_assert(std::is_same_v<TstrTokenFreeFn, CConvention<int16_t, TstrWord*, TstrToken*>>);
static_assert(std::is_same_v<TstrFreeFn, CConvention<void, TstrWord*>>);
static_assert(std::is_same_v<TstrCapabilitiesFn, CConvention<int16_t, TstrWord*, TstrWord*>>);
static_assert(std::is_same_v<TstrErrFunc, CConvention<int, void*, int32_t, const char*>>);
static_assert(
    std::is_same_v<decltype(TstrStreamOps::getToken), CConvention<int16_t, TstrWord, TstrToken**>>);
static_assert(std::is_same_v<decltype(TstrStreamOps::freeToken), CConvention<void, TstrToken*>>);
static_assert(
    std::is_same_v<decltype(TstrStreamOps::putToken), CConvention<int, TstrWord, TstrToken*>>);

}  // namespace
