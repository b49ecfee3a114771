// The 396 parameters as the plug-in declares them, made once per test program.
#pragma once

#include "params/param-declarations.h"
#include "params/param-layout.h"

#include <vector>

namespace hlv::test {

inline const std::vector<IParam>& DeclaredParams() {
    static const std::vector<IParam> params = [] {
        std::vector<IParam> p(kNumParams);
        DeclareParameters(p);
        return p;
    }();
    return params;
}

} // namespace hlv::test
