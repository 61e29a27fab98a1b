// Revision 4 files whose attachments the EFF crypt filter encrypts alone,
// as the other streams, or not at all; made with the engine's key
// functions, since no tool here writes an EFF that differs from StmF.
#pragma once

#include <string>
#include <vector>

#include "engine/core/document/document.h"

namespace tavex::test {

inline constexpr char kAttachmentUser[] = "user";
inline constexpr char kAttachmentOwner[] = "owner";
// The text of the fixtures' page.
inline constexpr char kAttachmentPageText[] = "Page with attachments";

// What the crypt filter that EFF names does beside StmF and StrF.
enum class AttachmentFilter {
  kAttachmentsOnly,  // StmF and StrF Identity, EFF the crypt filter
  kAsStreams,        // StmF, StrF and EFF the same crypt filter
  kAttachmentsPlain, // StmF and StrF the crypt filter, EFF Identity
};

struct AttachmentCase {
  const char* name;
  CryptMethod method;  // the one crypt filter's, V2 or AESV2
  AttachmentFilter filter;
};
inline constexpr AttachmentCase kAttachmentCases[] = {
    {"aes-attachments-only", kCryptAesV2, AttachmentFilter::kAttachmentsOnly},
    {"aes-as-streams", kCryptAesV2, AttachmentFilter::kAsStreams},
    {"aes-attachments-plain", kCryptAesV2, AttachmentFilter::kAttachmentsPlain},
    {"rc4-attachments-only", kCryptV2, AttachmentFilter::kAttachmentsOnly},
    {"rc4-as-streams", kCryptV2, AttachmentFilter::kAsStreams},
    {"rc4-attachments-plain", kCryptV2, AttachmentFilter::kAttachmentsPlain},
};

// The plain bytes of the fixtures' two attachments: one Flate-compressed
// stream without a Type, known only from its file specification, numbered
// before it; and one typed EmbeddedFile, named by an EF dictionary that
// stands as an object of its own.
std::vector<std::string> AttachmentPayloads();

// A one-page file with an Info title and the two attachments in its
// EmbeddedFiles name tree, under the user and owner passwords above. The
// Encrypt dictionary stands between the page objects and the attachments,
// so a compacting save renumbers them.
std::string FileWithEncryptedAttachments(EngineContext* context, const AttachmentCase& c);

// The attachments read from the file's bytes with the file key (given in
// hex) by attachment_bytes.py, each as plain bytes in hex, sorted, then a
// line with EFF and the crypt filter it names.
std::string AttachmentsFromFileKey(const std::string& path, const std::string& keyHex);
// The same lines expected for the payloads and the crypt filter dictionary
// (its keys in order, as JSON) that the output line shows.
std::string ExpectedAttachmentLines(const AttachmentCase& c);

// What the engine reads from the streams that the file specifications of
// the EmbeddedFiles name tree name, decoded, sorted.
std::vector<std::string> EngineAttachments(EngineDocument* document);

// The file key qpdf derives from the password, in hex.
std::string QpdfFileKey(const std::string& path, const std::string& password);

}  // namespace tavex::test
