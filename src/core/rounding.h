#pragma once
// The rounding the merges need: to the nearest, ties to the even, as in
// upgma's runs. A host may run with another (a caller's fesetround, an
// embedding interpreter); the merges set the nearest for as long as they
// run, on every thread they use, and give the host its own back after.

#include <cfenv>

namespace core {

class NearestRounding {
 public:
  NearestRounding() : host_(std::fegetround()) {
    if (host_ != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  }
  ~NearestRounding() {
    if (host_ != FE_TONEAREST) std::fesetround(host_);
  }
  NearestRounding(const NearestRounding&) = delete;
  NearestRounding& operator=(const NearestRounding&) = delete;

 private:
  int host_;
};

}  // namespace core
