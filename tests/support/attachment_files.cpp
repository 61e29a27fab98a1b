#include "support/attachment_files.h"

#include <algorithm>

#include "engine/core/base/owned.h"
#include "engine/core/base/secure_zero.h"
#include "engine/core/filters/stream_decode.h"
#include "engine/core/security/aes_detail.h"
#include "engine/core/security/rc4_detail.h"
#include "engine/core/security/security_keys_detail.h"
#include "support/crypto_test_support.h"
#include "support/pdf_builder.h"

namespace tavex::test {
namespace {

constexpr uint8_t kFileId[16] = {0x41, 0x74, 0x74, 0x61, 0x63, 0x68, 0x6d, 0x65,
                                 0x6e, 0x74, 0x73, 0x20, 0x45, 0x46, 0x46, 0x21};

// The object's bytes as the crypt filter's method leaves them.
class ObjectEncrypter {
 public:
  ObjectEncrypter(EngineContext* context, CryptMethod method) : context_(context), method_(method) {
    keys_.keyLength = 16;
    keys_.P = -4;
    keys_.V = 4;
    keys_.R = 4;
    keys_.encryptMetadata = 1;
    keys_.fileId = kFileId;
    keys_.fileIdLength = sizeof kFileId;
    SecurityComputeEntries(&keys_, reinterpret_cast<const uint8_t*>(kAttachmentOwner),
                           sizeof kAttachmentOwner - 1,
                           reinterpret_cast<const uint8_t*>(kAttachmentUser),
                           sizeof kAttachmentUser - 1);
  }
  ~ObjectEncrypter() { SecureZero(&keys_, sizeof keys_); }

  std::string Encrypted(uint32_t number, const std::string& plain, bool crypted) const {
    if (!crypted) return plain;
    uint8_t key[16];
    const bool aes = method_ == kCryptAesV2;
    const uint32_t keyLength = SecurityObjectKey(&keys_, number, 0, aes, key);
    std::string data = plain;
    auto* bytes = reinterpret_cast<uint8_t*>(data.data());
    if (aes) {
      data.resize(AesEncryptedLength(static_cast<uint32_t>(plain.size())));
      bytes = reinterpret_cast<uint8_t*>(data.data());
      AesEncryptData(context_, key, bytes, static_cast<uint32_t>(plain.size()), nullptr);
    } else {
      Rc4State state;
      Rc4Init(key, keyLength, &state);
      Rc4Crypt(bytes, bytes, static_cast<uint32_t>(data.size()), &state);
      SecureZero(&state, sizeof state);
    }
    SecureZero(key, sizeof key);
    return data;
  }

  std::string EncryptEntries() const {
    return "/Filter /Standard /V 4 /R 4 /Length 128 /P -4 /O <" +
           ToHex(std::string(reinterpret_cast<const char*>(keys_.O), 32)) + "> /U <" +
           ToHex(std::string(reinterpret_cast<const char*>(keys_.U), 32)) + ">";
  }

 private:
  EngineContext* context_;
  CryptMethod method_;
  SecurityKeys keys_{};
};

// The ID of the fixtures, its two strings alike.
std::string FileIdEntry() {
  const std::string id = ToHex(std::string(reinterpret_cast<const char*>(kFileId), sizeof kFileId));
  return "/ID [<" + id + "> <" + id + ">]";
}

const char* MethodName(CryptMethod method) { return method == kCryptAesV2 ? "/AESV2" : "/V2"; }

// The crypt filter as the Encrypt dictionary holds it: attachments alone
// are asked for when opened.
std::string CryptFilterEntries(const AttachmentCase& c) {
  const char* event = c.filter == AttachmentFilter::kAttachmentsOnly ? "/EFOpen" : "/DocOpen";
  return std::string("/CFM ") + MethodName(c.method) + " /Length 16 /AuthEvent " + event;
}

EngineStream* DecodedCopy(EngineContext* context, CosObject* stream) {
  if (stream->stream.filtered) return CosStreamDecode(context, stream);
  EngineStream* copy = StreamNewMemory(context, 0);
  StreamCopy(stream->stream.data, copy);
  return copy;
}

}  // namespace

std::vector<std::string> AttachmentPayloads() {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "Line " + std::to_string(i) + " of the first attachment.\n";
  std::string binary;
  for (int i = 0; i < 300; ++i) binary += static_cast<char>((i * 7) & 255);
  return {text, binary};
}

std::string FileWithEncryptedAttachments(EngineContext* context, const AttachmentCase& c) {
  const ObjectEncrypter encrypter(context, c.method);
  const bool streams = c.filter != AttachmentFilter::kAttachmentsOnly;
  const bool strings = streams;
  const bool attachments = c.filter != AttachmentFilter::kAttachmentsPlain;
  const auto string = [&](uint32_t number, const std::string& text) {
    return "<" + ToHex(encrypter.Encrypted(number, text, strings)) + ">";
  };
  const std::vector<std::string> payloads = AttachmentPayloads();
  const std::string content =
      std::string("BT /F1 18 Tf 20 100 Td (") + kAttachmentPageText + ") Tj ET";
  const char* stmf = streams ? "/StdCF" : "/Identity";
  const char* eff = attachments ? "/StdCF" : "/Identity";

  PdfBuild build;
  build.objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 10 0 R >> >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R"
          " /Resources << /Font << /F1 5 0 R >> >> >>"},
      {4, StreamBody("", encrypter.Encrypted(4, content, streams))},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {6, "<< /Title " + string(6, "Attachments") + " >>"},
      {7, "<< " + encrypter.EncryptEntries() + " /CF << /StdCF << " + CryptFilterEntries(c) +
              " >> >> /StmF " + stmf + " /StrF " + stmf + " /EFF " + eff + " >>"},
      {8, StreamBody("/Filter /FlateDecode",
                     encrypter.Encrypted(8, Deflated(payloads[0]), attachments))},
      {9, "<< /Type /Filespec /F " + string(9, "a.txt") + " /UF " + string(9, "a.txt") +
              " /EF << /F 8 0 R /UF 8 0 R >> >>"},
      {10, "<< /Names [" + string(10, "a.txt") + " 9 0 R " + string(10, "b.bin") + " 11 0 R] >>"},
      {11, "<< /Type /Filespec /F " + string(11, "b.bin") + " /EF 12 0 R >>"},
      {12, "<< /F 13 0 R >>"},
      {13, StreamBody("/Type /EmbeddedFile /Params << /Size " +
                          std::to_string(payloads[1].size()) + " >>",
                      encrypter.Encrypted(13, payloads[1], attachments))},
  };
  build.header = "%PDF-1.6\n%\xe2\xe3\xcf\xd3\n";
  build.trailerExtra = "/Info 6 0 R /Encrypt 7 0 R " + FileIdEntry();
  return BuildPdf(build);
}

std::string AttachmentsFromFileKey(const std::string& path, const std::string& keyHex) {
  return RunCommand(std::string("python3 ") + VANTREL_SOURCE_DIR +
                    "/tests/support/attachment_bytes.py '" + path + "' '" + kAttachmentUser +
                    "' " + keyHex + " 2>&1");
}

std::string ExpectedAttachmentLines(const AttachmentCase& c) {
  std::vector<std::string> lines;
  for (const std::string& payload : AttachmentPayloads()) lines.push_back(ToHex(payload));
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  if (c.filter == AttachmentFilter::kAttachmentsPlain) return out + "EFF=/Identity {}\n";
  const char* event = c.filter == AttachmentFilter::kAttachmentsOnly ? "/EFOpen" : "/DocOpen";
  return out + "EFF=/StdCF {\"/AuthEvent\": \"" + event + "\", \"/CFM\": \"" +
         MethodName(c.method) + "\", \"/Length\": 16}\n";
}

std::vector<std::string> EngineAttachments(EngineDocument* document) {
  EngineContext* context = document->context;
  const auto get = [&](CosObject* dict, const char* key) {
    return CosDictGet(dict, AtomFromString(context, key));
  };
  CosObject* names = get(get(get(document->root, "Names"), "EmbeddedFiles"), "Names");
  std::vector<std::string> out;
  for (uint32_t i = 1; i < CosArrayCount(names); i += 2) {
    CosObject* stream = get(get(CosArrayGet(names, i), "EF"), "F");
    if (stream->kind != kCosStream) continue;
    Owned<EngineStream> decoded{DecodedCopy(context, stream)};
    out.emplace_back(reinterpret_cast<const char*>(StreamGetBuffer(decoded.get())),
                     StreamGetSize(decoded.get()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string QpdfFileKey(const std::string& path, const std::string& password) {
  std::string key = RunCommand("qpdf --show-encryption-key --show-encryption '--password=" +
                               password + "' '" + path +
                               "' 2>/dev/null | sed -n 's/^Encryption key = //p'");
  while (!key.empty() && key.back() == '\n') key.pop_back();
  return key;
}

}  // namespace tavex::test
