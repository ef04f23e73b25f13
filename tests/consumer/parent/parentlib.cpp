// SPDX-License-Identifier: Apache-2.0
// The parent project's own library.
int parentValue() {
    return 42;
}
