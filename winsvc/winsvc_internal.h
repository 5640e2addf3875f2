// What the services' own sources share and their tests look into: the
// shell-link layer, the file helpers the installation record needs and
// registry data in the ANSI functions' form.
#pragma once

#include <string>
#include <string_view>

#include "platform/rt/value.h"

namespace winsvc::detail {

// Registry data as the ANSI functions give it: texts in 1250 bytes with
// their terminator, other types byte for byte.
std::string ansiData(unsigned long type, const unsigned char* data, unsigned long size);
// The REG_BINARY form in which SetValue stores an array.
std::string serialiseValue(const rt::Value& v);

// A shell link's fields; paths and texts in 1250 bytes.
struct ShellLink {
  std::string target;
  std::string workingFolder;
  std::string arguments;
  std::string description;
};
// Writes the link file (replacing one of that name); false on failure.
bool writeShellLink(const std::string& linkFile, const ShellLink& link);
// Reads a link file's fields; false when it cannot be read as a link.
bool readShellLink(const std::string& linkFile, ShellLink& link);

}  // namespace winsvc::detail
