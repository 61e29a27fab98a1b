/*
 * Registers the forms layer's save and release hooks on a document. At save, PrepareSave first
 * writes every created field that is still pending. If the document asks for it, it then removes
 * XFA from the AcroForm, or adds a document-level JavaScript action to the catalog's
 * Names/JavaScript name tree and rebuilds the loaded-field list. At release, the created-field
 * records are freed first and the loaded-field list second.
 */
#include "engine/forms/loaded/forms_extension.h"

#include <cstring>

#include "engine/core/base/well_known_names.h"
#include "engine/core/document/name_tree.h"
#include "engine/core/filters/stream_decode.h"
#include "engine/core/objects/cos_put.h"
#include "engine/forms/fields/fields.h"
#include "engine/forms/loaded/loaded_forms.h"

namespace tavex {
namespace {

// Makes a viewer rebuild every field's appearance when the file opens; the
// engine writes it and runs nothing.
constexpr char kRedrawScript[] =
    "try{ for (var i = 0; i < this.numFields; i++){var f = this.getField(this.getNthFieldName(i));"
    "if (typeof f != \"undefined\"){try {f.delay = true;f.delay = false;}catch(e) { continue; }}}}"
    "catch(e){}";
// The key under which the redraw action is inserted into the JavaScript name tree.
constexpr char kRedrawScriptName[] = "PDFAcroFormRedraw";

// The catalog entry under key as a dictionary, made indirect and put there
// when missing or of another kind.
CosObject* CatalogDictionary(EngineDocument* document, CosObject* parent, WellKnownName key) {
  // Returns the existing entry when it is a dictionary. Otherwise a new indirect dictionary
  // replaces whatever was there. It is used twice: Names in the catalog, then JavaScript inside
  // Names.
  CosObject* dict = CosDictGet(parent, WellKnownAtom(document->context, key));
  if (CosGetKind(dict) == kCosDict) return dict;
  dict = CosNewDict(document, 1, 1);
  CosDictPut(parent, WellKnownAtom(document->context, key), dict);
  return dict;
}

void AddRedrawScript(EngineDocument* document) {
  EngineContext* context = document->context;
  CosObject* script = CosNewStream(document, 1, 2);
  // sizeof minus one leaves the terminating NUL out of the stream data.
  StreamWrite(CosStreamGetData(script), kRedrawScript, sizeof(kRedrawScript) - 1);
  // Compresses the data and puts Filter and the new Length.
  CosStreamFlateEncode(context, script);
  // The action holds S /JavaScript and JS, which refers to the indirect script stream.
  CosObject* action = CosNewDict(document, 1, 2);
  CosDictPutOrFree(action, kNameS,
                   CosNewName(document, 0, WellKnownAtom(context, kNameJavaScript)));
  CosDictPut(action, WellKnownAtom(context, kNameJS), script);
  CosObject* names = CatalogDictionary(document, DocGetRoot(document), kNameNames);
  CosObject* javaScript = CatalogDictionary(document, names, kNameJavaScript);
  // The key length again leaves out the NUL, so the tree key is exactly the name's bytes.
  NameTreeInsert(document, javaScript, action, reinterpret_cast<const uint8_t*>(kRedrawScriptName),
                 sizeof(kRedrawScriptName) - 1);
}

void PrepareSave(EngineDocument* document) {
  EngineContext* context = document->context;
  // Pending fields are written first, so their widgets are already in Fields and in the pages'
  // Annots before the later steps run.
  FieldsWritePending(document);
  if (document->dropXfa) {
    CosObject* acroForm = CosDictGet(DocGetRoot(document), WellKnownAtom(context, kNameAcroForm));
    if (CosGetKind(acroForm) == kCosDict) CosDictRemove(acroForm, WellKnownAtom(context, kNameXFA));
    // The flag is cleared, so XFA is only removed on the save that follows the request.
    document->dropXfa = 0;
  }
  if (document->addRedrawScript) {
    // The flag is cleared before the script is added, so later saves do not insert the action
    // again.
    document->addRedrawScript = 0;
    AddRedrawScript(document);
    // The loaded-field list is rebuilt from the Fields array as it now stands, including widgets
    // written just above.
    AcroFormReloadFields(document);
  }
}

// Created-field records are freed first, then the loaded-field list, which AcroFormFreeFields also
// accepts when it was never built.
void ReleaseForms(EngineDocument* document) {
  FieldsFreeAll(document);
  AcroFormFreeFields(document);
}

}  // namespace

void FormsInstallExtension(EngineDocument* document) {
  // Only the first and last hook slots are filled; the middle one is null.
  DocInstallExtension(document, kLayerForms, DocumentExtension{PrepareSave, nullptr, ReleaseForms});
}

}  // namespace tavex
