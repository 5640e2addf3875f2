// The index file implementation behind db::cdx::IndexFile.
#pragma once

#include <memory>

#include "platform/table/cdx.h"

namespace db::cdx::detail {

std::unique_ptr<IndexFile> openIndex(std::unique_ptr<rt::OsFile> file);
std::unique_ptr<IndexFile> createIndex(std::unique_ptr<rt::OsFile> file);

}  // namespace db::cdx::detail
