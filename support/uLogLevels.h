// The log's levels, by their tags. A line is written when its level is at
// most the log's limit; the negative levels and the error level pass every
// limit. Plain constants: safe from any thread.
#pragma once

#include <cstdint>

namespace tarnex {

inline constexpr std::int32_t llWRN = -2;  // warning
inline constexpr std::int32_t llALW = -1;  // always written
inline constexpr std::int32_t llERR = 0;   // error: dumps the detail block
inline constexpr std::int32_t llEXP = 1;   // exchange with the host
inline constexpr std::int32_t llDEV = 2;   // device
inline constexpr std::int32_t llSER = 3;   // service (gateway calls)
inline constexpr std::int32_t llPHY = 4;   // physical
inline constexpr std::int32_t llTLK = 5;   // talk
inline constexpr std::int32_t llOSF = 6;   // the finest

}  // namespace tarnex
