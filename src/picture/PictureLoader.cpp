#include "picture/PictureLoader.h"

#include "core/Program.h"

namespace lumark {

void PictureLoader::LoadPic() {}

}  // namespace lumark
