#pragma once

#include <OgreResourceGroupManager.h>

#include <string_view>

// The engine's resource-loading listener: four fragment programs live in
// the binary rather than in the resource folders, so that what the materials
// and compositors compute cannot be changed by editing files. Every other
// name falls through to the resource locations.
class GXOgreLoading : public Ogre::ResourceLoadingListener
{
public:
    ~GXOgreLoading() override = default;

    Ogre::DataStreamPtr resourceLoading(const Ogre::String& name, const Ogre::String& group,
                                        Ogre::Resource* resource) override;
    void resourceStreamOpened(const Ogre::String& name, const Ogre::String& group, Ogre::Resource* resource,
                              Ogre::DataStreamPtr& dataStream) override;
    // The engine's own handling of a duplicate name applies.
    bool resourceCollision(Ogre::Resource* resource, Ogre::ResourceManager* resourceManager) override;

    // The built-in source of that exact (case-sensitive) name, or an empty
    // view.
    static std::string_view builtInSource(std::string_view name);
};
