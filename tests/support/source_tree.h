// Where the project's sources are, for the tests that read them (goldens,
// corpora, the scripts' and bindings' texts). Only the file that defines
// it knows the path, so moving the tree rebuilds that file alone.
#pragma once

#include <string>

namespace qel::test {

const std::string& sourceDir();

}  // namespace qel::test
