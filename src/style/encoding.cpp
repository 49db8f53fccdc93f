// encoding.cpp - hands expat the byte map and the converter of an encoding
// it does not know. The tables belong to the stream's context (kept for its
// next document in the same encoding), so expat has nothing to release.
#include "style/encoding.h"

#include <cstring>

#include "core/encoding_table.h"

namespace {

static_assert(sizeof(XML_Encoding::map) == 256 * sizeof(int));

int XMLCALL convertCharacter(void* data, const char* bytes) {
  return encodingDecode(static_cast<EncodingCache*>(data), bytes);
}

int XMLCALL unknownEncoding(void* data, const XML_Char* name, XML_Encoding* info) {
  EncodingTables tables{};
  if (!encodingPrepare(static_cast<xmlCbs*>(data), name, &tables)) return XML_STATUS_ERROR;
  std::memcpy(info->map, tables.map, sizeof(info->map));
  info->data = tables.data;
  info->convert = tables.multiByte ? convertCharacter : nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

}  // namespace

void encodingHandlerSet(XML_Parser parser, xmlCbs* context) {
  XML_SetUnknownEncodingHandler(parser, unknownEncoding, context);
}
