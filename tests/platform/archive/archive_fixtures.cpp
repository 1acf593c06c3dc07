/*
 * Registers the fixture classes with the archive, each under its schema, except Media, which is
 * only dynamic.
 */
#include "archive_fixtures.h"

namespace fw::test {

IMPLEMENT_SERIAL(Sync, CObject, 4)
IMPLEMENT_SERIAL(Tape, CObject, VERSIONABLE_SCHEMA | 3)
IMPLEMENT_SERIAL(Scene, CObject, 1)
IMPLEMENT_SERIAL(Movie, CObject, 1)
IMPLEMENT_SERIAL(Bag, CObject, 1)
IMPLEMENT_DYNAMIC(Media, CObject)
IMPLEMENT_SERIAL(Clip, Media, 1)

}  // namespace fw::test
