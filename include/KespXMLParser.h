#ifndef KESPXML_KESPXMLPARSER_H
#define KESPXML_KESPXMLPARSER_H

/// \file
/// The whole interface in one include: the three classes, compiled paths, the well-formedness
/// check, the version macros and the module's marker function.

#include "KespXMLAttribute.h"
#include "KespXMLCheck.h"
#include "KespXMLExport.h"
#include "KespXMLNode.h"
#include "KespXMLPath.h"
#include "KespXMLSearch.h"
#include "KespXMLVersion.h"

/// Marks the module for the framework that loads it; returns 1.
extern "C" KESPXML_API int ZUNDRAVEL_RTQ4_INTERNAL_KespXMLParser();

#endif
