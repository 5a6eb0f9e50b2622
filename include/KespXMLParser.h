#ifndef KESPXML_KESPXMLPARSER_H
#define KESPXML_KESPXMLPARSER_H

#include "KespXMLAttribute.h"
#include "KespXMLExport.h"
#include "KespXMLNode.h"
#include "KespXMLSearch.h"

/// Marks the module for the framework that loads it; returns 1.
extern "C" KESPXML_API int ZUNDRAVEL_RTQ4_INTERNAL_KespXMLParser();

#endif
