// loader.h - reads style.xml from the context's stylePath into its StyleRules.
#ifndef STYLE_LOADER_H
#define STYLE_LOADER_H

#include <cstdint>

#include "style/rules.h"

/// Observer of a load, for tools that show what the loader does; may be null.
struct StyleLoadObserver {
  void* arg;
  /// Called after each start tag with the element, its attributes, its line,
  /// why it was passed over, and the load's status after it (0, or the failure
  /// that ends the load).
  void (*onElement)(void* arg, const char* element, const char** attributes, unsigned long line,
                    RuleSkip skip, int16_t result);
};

/// Loads stylePath + "/style.xml": 0 (loaded, or no regular file there), -2, -22
/// or -145. Invalid rule elements are passed over; memory running out anywhere
/// fails the load with -22. Always ends with xmlCbsCleanUp; on failure neither
/// rules nor stylePath stay.
[[nodiscard]] int16_t styleLoad(xmlCbs* context, const StyleLoadObserver* observer = nullptr);

// Handlers of the loader's parser; the context is the user data.
void styleStartElement(void* userData, const char* element, const char** attributes);
void styleEndElement(void* userData, const char* element);
void styleCharacterData(void* userData, const char* text, int length);

#endif  // STYLE_LOADER_H
