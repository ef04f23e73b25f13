// SPDX-License-Identifier: Apache-2.0
// The parent's program: its own library and VQCmn, under strict warnings.
#include <vqcmn/vqcmn.h>

#include <cstdio>
#include <cstring>

int parentValue();

int main() {
    VQCmnString text("parent");
    HRESULT result = S_OK;
    bool ok = parentValue() == 42 && std::strcmp(text, "parent") == 0 && SUCCEEDED(result) &&
              std::strcmp(VQCmnVersion(), VQCMN_VERSION_STRING) == 0;
    std::puts(ok ? "parentapp: ok" : "parentapp: FAILED");
    return ok ? 0 : 1;
}
