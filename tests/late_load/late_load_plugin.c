// SPDX-License-Identifier: Apache-2.0
/* A plugin with an initial-exec thread-local block of BLOCK_SIZE bytes: once
   loaded by dlopen it holds that much of the static TLS reserve. */
__thread char lateLoadBlock[BLOCK_SIZE] __attribute__((tls_model("initial-exec")));

char *lateLoadTouch(void) {
    return lateLoadBlock;
}
