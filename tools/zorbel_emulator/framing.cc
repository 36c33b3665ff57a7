/*
 * Builds outgoing packets and checks incoming checksums with one 16-bit byte sum: Build sums every
 * byte from STX through ETX, and ChecksumMatches adds STX and ETX to the bytes between them.
 */
#include "zorbel_emulator/framing.h"

#include "vxb/common/base/ascii.h"

namespace ZorbelEmulator::Framing {

namespace {

unsigned Sum(const VXB::Byte* Bytes, unsigned Size, unsigned Start) {
  unsigned sum = Start;
  for (unsigned i = 0; i < Size; ++i) sum += Bytes[i];
  return sum & 0xFFFFu;
}

}  // namespace

std::vector<VXB::Byte> Build(VXB::Byte Sequence, bool WithEsc, VXB::Byte Command,
                             const std::string& Text) {
  std::vector<VXB::Byte> packet{STX, Sequence};
  if (WithEsc) packet.push_back(ESC);
  packet.push_back(Command);
  if (!Text.empty()) {
    packet.push_back(FS);
    packet.insert(packet.end(), Text.begin(), Text.end());
  }
  // The limit counts everything after STX, before ETX and the checksum are added; a packet over it
  // comes back empty.
  if (packet.size() - 1 > MAX_BODY) return {};
  packet.push_back(ETX);
  const unsigned sum = Sum(packet.data(), static_cast<unsigned>(packet.size()), 0);
  static constexpr char DIGITS[] = "0123456789abcdef";
  // Four lowercase hex digits, most significant first: a sum of 0x1A2B is sent as "1a2b".
  for (int shift = 12; shift >= 0; shift -= 4)
    packet.push_back(static_cast<VXB::Byte>(DIGITS[(sum >> shift) & 0xFu]));
  return packet;
}

bool ChecksumMatches(const VXB::Byte* Body, unsigned Size, const char* Digits) {
  unsigned given = 0;
  for (unsigned i = 0; i < CHECKSUM_DIGITS; ++i) {
    const int v = VXB::ASCII::DigitValue(Digits[i], 16);
    if (v < 0) return false;
    given = (given << 4) | static_cast<unsigned>(v);
  }
  return given == Sum(Body, Size, STX + ETX);
}

}  // namespace ZorbelEmulator::Framing
