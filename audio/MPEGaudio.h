#pragma once
// MPEG audio analysis of one file: the first confirmed frame, its VBR header, an encoder
// guess, and the file's two tags.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "audio/ID3v1.h"
#include "audio/ID3v2.h"

namespace ploq {

class ByteFile;

// The facts of one frame header.
struct FrameInfo {
    bool Found = false;
    std::int32_t Position = 0;
    std::uint16_t Size = 0;
    bool ZeroBytesAfterHeader = false;
    std::array<std::uint8_t, 4> HeaderBytes{};
    std::uint8_t VersionID = 0;
    std::uint8_t LayerID = 0;
    bool CRCPresent = false;
    std::uint16_t BitRateID = 0;
    std::uint16_t SampleRateID = 0;
    bool Padded = false;
    bool PrivateBit = false;
    std::uint8_t ModeID = 0;
    std::uint8_t ModeExtensionID = 0;
    bool Copyrighted = false;
    bool Original = false;
    std::uint8_t EmphasisID = 0;
};

// The facts of one Xing or VBRI header.
struct VBRData {
    bool Found = false;
    std::array<char, 4> ID{};  // "Xing", "VBRI", or four zero characters
    std::int32_t Frames = 0;
    std::int32_t Bytes = 0;
    std::uint8_t Quality = 0;
    std::string Vendor;
};

extern const std::array<std::string_view, 4> VersionNames;
extern const std::array<std::string_view, 4> LayerNames;
extern const std::array<std::string_view, 5> ModeNames;
extern const std::array<std::string_view, 4> EmphasisNames;
extern const std::array<std::string_view, 7> EncoderNames;

inline constexpr std::size_t kMaxFrameLength = 1729;
inline constexpr std::size_t kDataBlockSize = 2 * kMaxFrameLength;  // 3458

bool IsFrameHeader(std::span<const std::uint8_t, 4> bytes);
void DecodeFrameHeader(std::span<const std::uint8_t, 4> bytes, FrameInfo& Frame);
std::uint16_t TableBitRate(const FrameInfo& Frame);
std::uint16_t TableSampleRate(const FrameInfo& Frame);
std::uint8_t FrameCoefficient(const FrameInfo& Frame);
std::uint8_t PaddingSize(const FrameInfo& Frame);
std::uint16_t FrameLength(const FrameInfo& Frame);
FrameInfo FindFrame(std::span<const std::uint8_t> block);

std::uint8_t VBRHeaderOffset(const FrameInfo& Frame);
VBRData ReadVBRHeader(std::span<const std::uint8_t> block, const FrameInfo& Frame);
VBRData ReadXingHeader(std::span<const std::uint8_t> block, std::size_t X);
VBRData ReadVBRIHeader(std::span<const std::uint8_t> block, std::size_t X);
std::string FindEncoderMark(std::span<const std::uint8_t> block, std::uint16_t Size);
std::uint8_t VBREncoderID(const VBRData& VBR);
std::uint8_t CBREncoderID(const FrameInfo& Frame, std::string_view EncoderMark);
std::uint8_t EncoderID(const FrameInfo& Frame, const VBRData& VBR, std::string_view EncoderMark);
std::string Encoder(const FrameInfo& Frame, const VBRData& VBR, std::string_view EncoderMark);

class TMPEGaudio {
public:
    TMPEGaudio();

    void ResetData();
    // FileName: the file system's own bytes of the full path.
    bool ReadFromFile(const std::string& FileName);
    // The same on a file the caller has opened and keeps open (readers that look at the same
    // file after this one share its descriptor); the file is left open.
    bool ReadFromFile(ByteFile& file);

    std::int64_t FileLength() const { return FFileLength; }
    const std::string& EncoderMark() const { return FEncoderMark; }
    const VBRData& VBR() const { return FVBR; }
    const FrameInfo& Frame() const { return FFrame; }
    const TID3v1& ID3v1() const { return FID3v1; }
    const TID3v2& ID3v2() const { return FID3v2; }

    std::uint16_t BitRate() const;
    std::uint16_t SampleRate() const;
    std::string ChannelMode() const;
    std::string Encoder() const;

private:
    std::int64_t FFileLength = 0;
    std::string FEncoderMark;
    VBRData FVBR;
    FrameInfo FFrame;
    TID3v1 FID3v1;
    TID3v2 FID3v2;
};

}  // namespace ploq
