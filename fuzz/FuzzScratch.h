#pragma once
// The readers under test take paths, not bytes: the targets that feed them write each input to
// a file in a folder of their own, made once per process and removed when it ends normally.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ploq::fuzz {

// The path of name in the scratch folder, after writing the bytes as its whole content.
std::string WriteScratchFile(const char* name, const std::uint8_t* data, std::size_t size);

}  // namespace ploq::fuzz
