/*
 * Returns the source path fixed at build time, built once on the first call.
 */
#include "tests/support/source_tree.h"

namespace qel::test {

const std::string& sourceDir() {
    static const std::string dir = QEL_SOURCE_DIR;
    return dir;
}

}  // namespace qel::test
