#pragma once

#include <OgrePrerequisites.h>

// Gives `material` a copy of the first technique of the material named
// `sourceName` (any resource group) under the scheme `scheme`, unless it
// already has a technique of that scheme. Takes the engine lock. Answers
// whether a technique was added: false for a null material, one that has the
// scheme already, or a missing or empty source.
bool GXAddSchemeTechnique(const Ogre::MaterialPtr& material, const char* sourceName, const Ogre::String& scheme);
