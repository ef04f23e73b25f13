// SPDX-License-Identifier: Apache-2.0
// The readers of text names: the in-place comparison follows
// VQCmnString::areEqual and allocates nothing.
#include <vqcmn/string.h>
#include <vqcmn/testing.h>

#include "element/name_readers.h"
#include "platform/os/kernel.h"

#include <gtest/gtest.h>

namespace {

TEST(NameReaders, NameEqualsFollowsAreEqualWithoutAllocating) {
    const char *texts[] = {nullptr, "", "a", "A", "ab", "tag.1", "\xC3\xA9t\xC3\xA9"};
    for (const char *nameText : texts) {
        VQCmnString name(nameText);
        for (const char *text : texts) {
            const bool expected = VQCmnString::areEqual(nameText, text) != 0;
            vqcmn::os::setAllocationFailures(0, 1000000);
            const bool equal = vqcmn::element::nameEquals(name, text);
            EXPECT_EQ(vqcmn::os::injectedAllocationFailures(), 0);
            vqcmn::os::setAllocationFailures(0, 0);
            EXPECT_EQ(equal, expected)
                << (nameText ? nameText : "(null)") << " / " << (text ? text : "(null)");
        }
    }
}

} // namespace
