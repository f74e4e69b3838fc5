/*
 * Lends a material another material's look under a chosen scheme; each refusal comes before the
 * first change, so a false answer leaves its techniques as they were.
 */
#include "Sources/Ogre/Core/GXOgreMaterials.h"

#include "Sources/Ogre/Core/ZNOgreLock.h"

#include <OgreMaterial.h>
#include <OgreMaterialManager.h>
#include <OgreTechnique.h>

bool GXAddSchemeTechnique(const Ogre::MaterialPtr& material, const char* sourceName, const Ogre::String& scheme)
{
    if (!material)
        return false;
    ZNOgreLock::Locker locker;
    for (Ogre::Technique* technique : material->getTechniques()) {
        if (technique->getSchemeName() == scheme)
            return false;
    }
    const Ogre::MaterialPtr source = Ogre::MaterialManager::getSingleton().getByName(
        sourceName, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
    if (!source)
        return false;
    source->load();
    if (source->getNumTechniques() == 0)
        return false;
    Ogre::Technique* technique = material->createTechnique();
    *technique = *source->getTechnique(0);
    // The assignment above also copies the source's scheme, so the name must be set after it.
    technique->setSchemeName(scheme);
    return true;
}
