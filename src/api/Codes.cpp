// The internal names of the interface's values against the names framesift.h
// gives hosts: the one place where the two meet. Every value is fixed by the
// interface; a change on either side stops the build here.
#include "base/Result.h"
#include "formats/IvsParser.h"
#include "framesift.h"
#include "layouts/RecordCodes.h"

namespace fsx {

// Checks at compile time that the library's own numbers equal those hosts read from framesift.h,
// so the asserts leave no code in the binary. The exports return Result values to the host
// untranslated, as when Result::Nothing goes out as 1 and the host compares it with FSX_NOTHING. A
// constant added to either side needs its own comparison here, since nothing else in these asserts
// would notice it.
static_assert(Result::Ok == FSX_OK && Result::Nothing == FSX_NOTHING && Result::Refused == FSX_EREFUSED &&
              Result::WalkFormat == FSX_EFORMAT_WALK && Result::Map == FSX_EMAP && Result::Arg == FSX_EARG &&
              Result::NotFile == FSX_ENOTFILE && Result::Timeout == FSX_ETIMEOUT && Result::NotReady == FSX_ENOTREADY &&
              Result::Handle == FSX_EHANDLE && Result::Create == FSX_ECREATE && Result::Unknown == FSX_EUNKNOWN);
// These codes overlap the general ones: -2 is both FSX_EIVS_VERSION and FSX_EFORMAT_WALK. A number
// therefore has a meaning only together with the function that answered it.
static_assert(Result::IvsVersion == FSX_EIVS_VERSION && Result::IvsCount == FSX_EIVS_COUNT &&
              Result::IvsRoom == FSX_EIVS_ROOM);

static_assert(StreamType::None == FSX_STREAM_NONE && StreamType::Avi == FSX_STREAM_AVI &&
              StreamType::Jxnk == FSX_STREAM_JXNK && StreamType::StartCode == FSX_STREAM_START_CODE &&
              StreamType::Block == FSX_STREAM_BLOCK && StreamType::Program == FSX_STREAM_PROGRAM &&
              StreamType::Jxmf == FSX_STREAM_JXMF);

static_assert(SubType::Key == FSX_SUB_KEY && SubType::Predicted == FSX_SUB_PREDICTED &&
              SubType::Bidirectional == FSX_SUB_BIDIRECTIONAL && SubType::Text == FSX_SUB_TEXT &&
              SubType::Jpeg == FSX_SUB_JPEG && SubType::Bmp == FSX_SUB_BMP && SubType::Ivs == FSX_SUB_IVS &&
              SubType::ProgramData == FSX_SUB_PROGRAM_DATA && SubType::Damaged == FSX_SUB_DAMAGED);

// Video and audio codecs share the one Codec field of a frame, so MediaType must be read first.
static_assert(Codec::Mpeg4 == FSX_CODEC_MPEG4 && Codec::Vendor == FSX_CODEC_VENDOR && Codec::Jpeg == FSX_CODEC_JPEG &&
              Codec::H264 == FSX_CODEC_H264 && Codec::Unknown == FSX_CODEC_UNKNOWN &&
              Codec::AudioAviChunk == FSX_CODEC_AUDIO_AVI_CHUNK && Codec::AudioMpeg == FSX_CODEC_AUDIO_MPEG &&
              Codec::AudioJxmf10 == FSX_CODEC_AUDIO_JXMF_10 && Codec::AudioAvi == FSX_CODEC_AUDIO_AVI);

// Here the number travels inwards: FSX_EnableError hands the host's mode to SetErrorMode without
// translating it.
static_assert(ErrorMode::Whole == FSX_ERROR_MODE_WHOLE && ErrorMode::CheckNext == FSX_ERROR_MODE_CHECK_NEXT &&
              ErrorMode::Cut == FSX_ERROR_MODE_CUT);

static_assert(IvsKind::Objects == FSX_IVS_OBJECTS && IvsKind::Table == FSX_IVS_TABLE &&
              IvsKind::ObjectsEx == FSX_IVS_OBJECTS_EX);

}  // namespace fsx
