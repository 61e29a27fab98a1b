// Every error code of the engine with its message, in one list: the named
// constants of namespace err and the texts of FormatErrorText are both made
// from it, so the two cannot drift apart.
#pragma once

#include <cstdint>

namespace tavex {

// Category in the high 16 bits, index into the category's message list in
// the low 16 bits; 0 means no error.
using ErrorCode = uint32_t;

// The value is the high half of a code and indexes kCategoryNames in error_text.cpp, whose names
// follow this order; a category without a name there formats as "Unknown Level" and gets no
// message.
enum ErrorCategory : uint32_t {
  // General-level codes equal their index, so kNotEnoughMemory, which ForeignExceptionCode and a
  // failed EngineAlloc raise, is 2.
  kGeneralLevel = 0,
  // Codes 65537 to 65578 belong here: 1 << 16 plus the indexes 1 to 42.
  kCosObjectLevel = 1,
  // File-level codes start at 131073; index 1 there is a T row, so err has no name for 131073.
  kFileLevel = 2,
  // Page level is 3 << 16 = 196608, so kInvalidRectangle is 196610.
  kPageLevel = 3,
  // Document-level codes begin at 262144, so kCannotChangeAcroFormValue is 262164.
  kDocumentLevel = 4,
  // Signature-level codes start at 5 << 16 = 327680, so kCertificateKeyMismatch is 327689.
  kSignatureLevel = 5,
};

// Shifts the category into the high 16 bits and ORs in the index: MakeErrorCode(kCosObjectLevel,
// 7) is 65536 + 7 = 65543, kNameTooLong. The index has to stay below 65536, or its bits would land
// in the category; index 0 is kept for no error, which FormatErrorText prints as "No Error" in a
// known category.
constexpr ErrorCode MakeErrorCode(ErrorCategory category, uint32_t index) {
  return (static_cast<uint32_t>(category) << 16) | index;
}

// X(category, index, name, text) is a code that the engine raises under
// err::name; T(category, index, text) a code with its text that nothing
// raises yet (it becomes an X row when something does).
#define TAVEX_ERROR_CODES(X, T) \
  X(kGeneralLevel, 1, kOther, "Other Error") \
  X(kGeneralLevel, 2, kNotEnoughMemory, "Not Enough Memory") \
  X(kGeneralLevel, 3, kCannotOpenFile, "Cannot Open File") \
  X(kGeneralLevel, 4, kCannotCreateFile, "Cannot Create File") \
  X(kGeneralLevel, 5, kCannotReceiveFileSize, "Cannot Receive File Size") \
  X(kGeneralLevel, 6, kCannotCreateMapFile, "Cannot Create Map File") \
  X(kGeneralLevel, 7, kOutOfBound, "Out Of Bound") \
  X(kGeneralLevel, 8, kCannotChangeCapacity, "Cannot Change Capacity") \
  X(kGeneralLevel, 9, kCannotReceiveFontData, "Cannot Receive Font Data") \
  X(kGeneralLevel, 10, kCannotSaveBuffer, "Cannot Save Buffer To File") \
  X(kGeneralLevel, 11, kWindowsGdiError, "Windows GDI Error") \
  X(kGeneralLevel, 12, kInvalidBitmap, "Invalid Bitmap") \
  X(kGeneralLevel, 13, kInvalidJpegQuality, "Invalid ipeg-image Quality") \
  X(kGeneralLevel, 14, kLoadPngFile, "Load PNG File Error") \
  X(kGeneralLevel, 15, kLoadTiffFile, "Load TIFF File Error") \
  T(kGeneralLevel, 16, "JBIG2 Error") \
  X(kGeneralLevel, 17, kLoadJpegFile, "Load JPEG File Error") \
  X(kGeneralLevel, 18, kUnsupportedJpegColorSpace, "Unsupported JPEG color space") \
  X(kGeneralLevel, 19, kNotSupportedImageFormat, "Not supported image format") \
  X(kGeneralLevel, 20, kLoadBmpFile, "Load BMP File Error") \
  X(kGeneralLevel, 21, kUnsupportedBitmapCompression, "Unsupported bitmap compression") \
  X(kGeneralLevel, 22, kIoError, "I/O Error") \
  X(kGeneralLevel, 23, kTiffSampleSize, "TIFF samples of more than 8 bits are not supported") \
  X(kGeneralLevel, 24, kTiffTiled, "Tiled TIFF pictures are not supported") \
  X(kGeneralLevel, 25, kTiffSeparatePlanes, "TIFF pictures with separate colour planes are not supported") \
  X(kCosObjectLevel, 1, kCosOther, "Other Error") \
  X(kCosObjectLevel, 2, kInvalidObject, "Invalid Object") \
  T(kCosObjectLevel, 3, "Not Cos Object") \
  X(kCosObjectLevel, 4, kArrayBounds, "Array Bounds") \
  X(kCosObjectLevel, 5, kUnterminatedString, "Unterminated String") \
  X(kCosObjectLevel, 6, kIllegalHexInName, "Illegal Hex Character In Name") \
  X(kCosObjectLevel, 7, kNameTooLong, "Name Token Too Long") \
  X(kCosObjectLevel, 8, kIllegalCharacter, "Illegal Character") \
  X(kCosObjectLevel, 9, kIllegalHexInString, "Illegal Character In Hex String") \
  X(kCosObjectLevel, 10, kCommandTooLong, "Command Token Too Long") \
  X(kCosObjectLevel, 11, kEofFound, "EOF Was Found") \
  X(kCosObjectLevel, 12, kUnknownToken, "Unknown Token Was Found") \
  X(kCosObjectLevel, 13, kKeyNotName, "Dictionary Key Have Not Name") \
  X(kCosObjectLevel, 14, kUnknownStreamLength, "Unknown Stream Length") \
  X(kCosObjectLevel, 15, kDataRead, "Data Read") \
  X(kCosObjectLevel, 16, kNoEndOfStream, "Cannot Find End Of Stream") \
  X(kCosObjectLevel, 17, kIllegalCosObject, "Illegal Cos Object Was Found") \
  X(kCosObjectLevel, 18, kNoHeader, "No Header") \
  X(kCosObjectLevel, 19, kUnsupportedVersion, "Unsupported Version") \
  X(kCosObjectLevel, 20, kNoStartXref, "No Start XRef") \
  X(kCosObjectLevel, 21, kNoStartAddress, "No Start Address") \
  X(kCosObjectLevel, 22, kBadXref, "Bad XRef") \
  X(kCosObjectLevel, 23, kBadTrailer, "Bad Trailer") \
  X(kCosObjectLevel, 24, kUnexpectedEndOfStream, "Unexpected End of Stream") \
  X(kCosObjectLevel, 25, kCorruptedXrefStream, "Corrupted XRef of Stream") \
  X(kCosObjectLevel, 26, kInvalidEncrypt, "Invalid Encrypt Information") \
  X(kCosObjectLevel, 27, kUnsupportedEncrypt, "Unsupported encrypt Algorithm") \
  X(kCosObjectLevel, 28, kFlate, "Flate") \
  X(kCosObjectLevel, 29, kAsciiHex, "ASCII Hex") \
  X(kCosObjectLevel, 30, kAscii85, "ASCII 85") \
  X(kCosObjectLevel, 31, kUnsupportedFilterDecode, "Unsupported Filter Decode") \
  X(kCosObjectLevel, 32, kUnfilteredStream, "Unfiltered Stream Was Found") \
  X(kCosObjectLevel, 33, kInvalidObjectStreamDict, "Invalid Object Stream Dictionary") \
  X(kCosObjectLevel, 34, kInvalidObjectStream, "Invalid Object Stream") \
  X(kCosObjectLevel, 35, kInvalidImageFormat, "Invalid Image Format") \
  X(kCosObjectLevel, 36, kInvalidFontFormat, "Invalid Font Format") \
  X(kCosObjectLevel, 37, kInsertWithParent, "Cannot Insert Object With Parrent") \
  X(kCosObjectLevel, 38, kInsertFromOtherDocument, "Cannot Insert Object From Other Document") \
  X(kCosObjectLevel, 39, kDirectObject, "Direct Object Was Found") \
  X(kCosObjectLevel, 40, kOpenTypeCffFont, "OpenType Font With CFF Outlines Is Not Supported") \
  X(kCosObjectLevel, 41, kNoUnicodeCmap, "TrueType Font Without Unicode Character Map Is Not Supported") \
  X(kCosObjectLevel, 42, kNumberTooLarge, "Number Too Large") \
  T(kFileLevel, 1, "Other Error") \
  X(kFileLevel, 2, kDecryptedFile, "Decrypted File") \
  X(kFileLevel, 3, kCorruptedTrailer, "Corrupted Trailer") \
  X(kFileLevel, 4, kCannotLoadPages, "Cannot Load Pages") \
  X(kFileLevel, 5, kDocumentNotContainPages, "Document Not Contain Pages") \
  X(kFileLevel, 6, kCorruptedFile, "Corrupted File") \
  T(kPageLevel, 1, "Other Error") \
  X(kPageLevel, 2, kInvalidRectangle, "Invalid Rectangle Value") \
  X(kPageLevel, 3, kUnicodeForTrueTypeOnly, "Unicode Available For TrueType Font Only") \
  X(kPageLevel, 4, kCannotCreateEmfFile, "Cannot Create EMF File") \
  T(kDocumentLevel, 1, "Other Error") \
  X(kDocumentLevel, 2, kCannotUseColorDevice, "Cannot Use This Color Device") \
  T(kDocumentLevel, 3, "Cannot Use Bookmark Root") \
  T(kDocumentLevel, 4, "Cannot Find First Bead") \
  T(kDocumentLevel, 5, "Cannot Find Thread For Bead") \
  T(kDocumentLevel, 6, "Cannot Find Current Bead") \
  T(kDocumentLevel, 7, "Cannot Find Bead Rectangle") \
  X(kDocumentLevel, 8, kCannotInsertName, "Cannot Insert Name To Name Tree") \
  X(kDocumentLevel, 9, kNotCompatibleAction, "Not Compatible Action") \
  X(kDocumentLevel, 10, kInvalidHandleUsing, "Invalid Handle Using") \
  T(kDocumentLevel, 11, "Unknown Destination Type") \
  T(kDocumentLevel, 12, "Invalid Annotation Item") \
  X(kDocumentLevel, 13, kColorImageAsMask, "Cannot append color image as b/w mask") \
  X(kDocumentLevel, 14, kColorImageBwCompression, "Cannot compress color image with b/w compression") \
  X(kDocumentLevel, 15, kBwImageJpegCompression, "Cannot compress b/w image with JPEG compression") \
  X(kDocumentLevel, 16, kNotValidMaskImage, "Not valid mask image ") \
  X(kDocumentLevel, 17, kCannotPerformAcroFormOperation, \
    "Cannot perform operation with current AcroForm object") \
  T(kDocumentLevel, 18, "Cannot find state of AcroForm") \
  T(kDocumentLevel, 19, "Invalid value for RadioBox or CheckBox") \
  X(kDocumentLevel, 20, kCannotChangeAcroFormValue, "Cannot change value for AcroForm") \
  X(kSignatureLevel, 1, kAsn1Other, "Other Error") \
  X(kSignatureLevel, 2, kAsn1InvalidObject, "Invalid Object") \
  X(kSignatureLevel, 3, kAsn1BadHeader, "Bad ASN1 Header") \
  X(kSignatureLevel, 4, kAsn1BadTag, "Bad ASN1 Tag") \
  X(kSignatureLevel, 5, kAsn1LengthMismatch, "Length Mismatch") \
  X(kSignatureLevel, 6, kAsn1NotImplemented, "Not Implemented") \
  X(kSignatureLevel, 7, kAsn1BadPassword, "Bad Password") \
  X(kSignatureLevel, 8, kPrivateKeyDamaged, "Private Key Is Damaged") \
  X(kSignatureLevel, 9, kCertificateKeyMismatch, "Certificate Does Not Match Private Key")

namespace err {
// Each X row becomes one inline constexpr constant in err, so every file that includes this header
// shares one definition; X(kGeneralLevel, 10, kCannotSaveBuffer, ...) yields
// err::kCannotSaveBuffer equal to 10. The text argument is dropped here and read only in
// error_text.cpp.
#define TAVEX_NAMED_ERROR(category, index, name, text) \
  inline constexpr ErrorCode name = MakeErrorCode(category, index);
// T rows expand to nothing here, so they get no err name, yet error_text.cpp still builds a table
// entry for them: code 16 formats as "General Level ( JBIG2 Error )".
#define TAVEX_UNNAMED_ERROR(category, index, text)
// The list is expanded once here and both macros are undefined right after, so error_text.cpp can
// expand TAVEX_ERROR_CODES again with its own X and T. Each category and index pair must appear
// once: a repeated name fails to compile as a redefinition, while FormatErrorText keeps the last
// row whose code matches, so a repeated code would print the later text.
TAVEX_ERROR_CODES(TAVEX_NAMED_ERROR, TAVEX_UNNAMED_ERROR)
#undef TAVEX_NAMED_ERROR
#undef TAVEX_UNNAMED_ERROR
}  // namespace err

}  // namespace tavex
