/*
 * framesift.h - cut the audio/video streams of video recorders into frames.
 *
 * Framesift recognises the format of a recorder stream from its first bytes,
 * finds where each frame begins and ends, checks what the format lets it
 * check, and describes every frame in a fixed record (FSX_FrameInfo) whose
 * pointers lead to the frame's bytes. It decodes no pictures.
 *
 * Every function answers a signed 32-bit integer: 0 or a count on success, a
 * negative code on failure (see the FSX_E* codes below). No function throws.
 *
 * Threads: every function may be called from any thread. Calls on different
 * handles never block each other beyond a short table scan. Calls on the same
 * handle are not serialised: push data and take frames on one thread per
 * handle. A handle destroyed on one thread while another thread is inside a
 * call on it stays alive until that call returns.
 *
 * Lifetime of frame bytes: FrameStart and Payload point into the bytes the
 * host passed to FSX_InputData, into the handle's own stream buffer, or into
 * the handle's copy of the file read by FSX_ParseFile. They stay valid until
 * the next FSX_InputData, FSX_ParseFile, FSX_ClearBuffer or FSX_Reset on that
 * handle, and, for frames inside the host's bytes, only while the host keeps
 * those bytes unchanged. Frames whose payload the library gathers from
 * several places into a work area of the handle when they are taken (the
 * video frames of program streams, the pictures of block streams) are the
 * exception: their Payload stays valid only until the next frame is taken
 * from that handle, so copy it (or use it) before taking the next one.
 *
 * Files that change while they are read: a recorder may go on writing,
 * truncate, rotate (rename) or delete a file while the library reads it; no
 * call crashes or hangs because of it. Every file operation (FSX_ParseFile,
 * the index build, the walk) reads through the file it opened when it began,
 * so a file renamed over the name meanwhile is not read; it sees the file's
 * size as it was then (bytes written behind the end are left for the next
 * operation); a file that shrinks or is truncated meanwhile ends the
 * operation where its reads end, with the frames found in the bytes read,
 * answering as for a file cut short there. Only regular files are read: a
 * name that leads to a directory, a FIFO or a device is refused at once
 * (FSX_CreateFile and FSX_ParseFile -13, the index -12, the walk 1), never
 * waited on. On Windows every file is opened with all share modes, so a
 * recorder can delete or rename it while a handle or an operation holds it
 * (a deleted name stays taken until the handle is destroyed, and another
 * file cannot be renamed over it, on Windows versions without POSIX delete
 * and rename semantics).
 */
#ifndef FRAMESIFT_H
#define FRAMESIFT_H

#include <stdint.h>

#ifndef FSX_API
#define FSX_API /* importers see nothing; the library sets the export attribute */
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define FSX_CALL __stdcall
#else
#define FSX_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
#define FSX_OK 0
#define FSX_NOTHING 1         /* no frame waiting; walk: file not opened */
#define FSX_EREFUSED (-1)     /* missing record, file name, callback; not an IVS frame */
#define FSX_EFORMAT_WALK (-2) /* the walk does not handle this file's format */
#define FSX_EMAP (-12)        /* file could not be read into memory, or index could not be opened */
#define FSX_EARG (-13)        /* bad argument, missing file or not a regular file, position out of range */
#define FSX_ENOTFILE (-14)    /* a stream handle where a file handle is needed */
#define FSX_ETIMEOUT (-15)    /* the index wait ended at its time-out */
#define FSX_ENOTREADY (-16)   /* no demuxer yet, or the index is not built */
#define FSX_EHANDLE (-17)     /* the handle is not in the handle table */
#define FSX_ECREATE (-18)     /* the handle could not be created */
#define FSX_EUNKNOWN (-20)    /* the stream format was not recognised */
/* Further results of FSX_ParseIvsFrame (besides FSX_EREFUSED, -1). */
#define FSX_EIVS_VERSION (-2) /* an object list whose version is not 1; an IVS table of version 0 */
#define FSX_EIVS_COUNT                                                                                             \
  (-3) /* a list of no objects (kind 0) or more than 200 (kind 2); a table of no entries, or one whose entries run \
          past the frame's records */
#define FSX_EIVS_ROOM (-4) /* kind 1: out is null or smaller than an FSX_IvsTableRef */

/* MediaType values. */
#define FSX_MEDIA_DAMAGED 0
#define FSX_MEDIA_VIDEO 1
#define FSX_MEDIA_AUDIO 2
#define FSX_MEDIA_AUX 3

/* ErrorFlags bits; a frame may carry several. 0xFFFFFFFF: the frame has no payload. */
#define FSX_ERR_LENGTH 0x4u        /* length not trustworthy: too large, cut short or shortened */
#define FSX_ERR_HEADER_SUM 0x8u    /* header checksum mismatch */
#define FSX_ERR_PAYLOAD_SUM 0x10u  /* payload checksum mismatch */
#define FSX_ERR_SKIPPED 0x20u      /* damaged data: bytes skipped before a sync mark */
#define FSX_ERR_MALFORMED 0x40u    /* unknown extension record or impossible header value */
#define FSX_ERR_SEQUENCE 0x80u     /* gap in the frame sequence numbers */
#define FSX_ERR_PICTURE_SUM 0x100u /* picture checksum mismatch */
#define FSX_ERR_RECORD_SUM 0x200u  /* extension record checksum mismatch */
#define FSX_ERR_CODEC 0x400u       /* video codec of the payload not recognised */
#define FSX_ERR_NO_PAYLOAD 0xFFFFFFFFu

/* StreamType values: the format that cut the frame. */
#define FSX_STREAM_NONE 0 /* not named: AVI chunks, damaged-data records */
#define FSX_STREAM_AVI                                                                                               \
  1 /* the AVI demuxer, which cuts a block stream's pictures: a key picture that began at a block's second sync code \
     */
#define FSX_STREAM_JXNK 3
#define FSX_STREAM_START_CODE 4 /* start-code frames (00 00 01 F0, F1, FA to FE) */
#define FSX_STREAM_BLOCK 5      /* block streams (00 00 01 F2) */
#define FSX_STREAM_PROGRAM 7    /* MPEG program streams */
#define FSX_STREAM_JXMF 8       /* JXMF frames; the frame carries its own wall-clock time */

/* SubType values. Video: */
#define FSX_SUB_KEY 0 /* intra coded: a decoder may start here */
#define FSX_SUB_PREDICTED 1
#define FSX_SUB_BIDIRECTIONAL 2
/* Auxiliary data (other kind codes are the formats' own): */
#define FSX_SUB_TEXT 4          /* a JXMF picture frame of text */
#define FSX_SUB_JPEG 5          /* a JXMF picture frame of a JPEG picture */
#define FSX_SUB_BMP 6           /* a JXMF picture frame of a BMP picture */
#define FSX_SUB_IVS 7           /* an IVS analytics frame (FSX_ParseIvsFrame) */
#define FSX_SUB_PROGRAM_DATA 11 /* a program-stream pack of private stream 1 */
/* Damaged data: */
#define FSX_SUB_DAMAGED 0xFFFFFFFFu

/* Codec values. Video: */
#define FSX_CODEC_MPEG4 1  /* MPEG-4 Part 2 */
#define FSX_CODEC_VENDOR 2 /* a proprietary code of the recorder formats */
#define FSX_CODEC_JPEG 3   /* JPEG pictures (MJPEG in AVI files), or a proprietary code */
#define FSX_CODEC_H264 4
#define FSX_CODEC_UNKNOWN 5 /* not recognised; also on damaged-data records */
/* Audio: the formats' own codec numbers pass through (7 and 30 are 8-bit
 * sample formats); these are the library's: */
#define FSX_CODEC_AUDIO_AVI_CHUNK 15 /* an MPEG-4 AVI file's audio chunk, its 8-byte chunk header included */
#define FSX_CODEC_AUDIO_MPEG 21      /* a program stream's audio packet (MPEG audio) */
#define FSX_CODEC_AUDIO_JXMF_10 22   /* JXMF audio of codec number 10 */
#define FSX_CODEC_AUDIO_AVI 31       /* an AVI file's audio chunk (the file's header names its format) */

/* Error modes of FSX_EnableError: how payloads are cut at embedded sync marks. */
#define FSX_ERROR_MODE_WHOLE 0 /* payloads are taken whole */
#define FSX_ERROR_MODE_CHECK_NEXT \
  1                          /* whole when the bytes after the frame begin a sync mark, else cut at an embedded one */
#define FSX_ERROR_MODE_CUT 2 /* always cut at an embedded sync mark, also while the frame is incomplete (default) */

/* Kinds of FSX_ParseIvsFrame. */
#define FSX_IVS_OBJECTS 0    /* the object list into FSX_IvsObjectInfo records */
#define FSX_IVS_TABLE 1      /* the IVS table into one FSX_IvsTableRef */
#define FSX_IVS_OBJECTS_EX 2 /* the object list into FSX_IvsObjectInfoEx records */

typedef void* FSX_HANDLE;

/*
 * One frame. 92 bytes with 32-bit pointers (the layout hosts of the 32-bit
 * library receive); natural alignment and no packing, so 104 bytes with
 * 64-bit pointers (a 4-byte hole after FrameLength). Fields a format does not
 * fill read 0.
 */
typedef struct FSX_FrameInfo {              /* offsets with 32-bit pointers */
  uint32_t MediaType;                       /*  0: 1 video, 2 audio, 3 auxiliary, 0 damaged data */
  uint32_t SubType;                         /*  4: video 0 key, 1 predicted, 2 bidirectional */
  uint32_t StreamType;                      /*  8: format that cut the frame */
  uint32_t Codec;                           /* 12 */
  const uint8_t* FrameStart;                /* 16: first byte of the frame */
  uint32_t FrameLength;                     /* 20 */
  const uint8_t* Payload;                   /* 24: first byte of the elementary payload */
  uint32_t PayloadLength;                   /* 28 */
  uint32_t FrameNumber;                     /* 32 */
  uint32_t ScanMode;                        /* 36 */
  uint8_t FrameRate;                        /* 40 */
  uint8_t CodecVariant;                     /* 41 */
  uint16_t Width;                           /* 42 */
  uint16_t Height;                          /* 44 */
  uint16_t SampleRate;                      /* 46 */
  uint8_t BitsPerSample;                    /* 48 */
  uint8_t Channels;                         /* 49 */
  uint16_t Year, Month, Day;                /* 50 52 54: local time */
  uint16_t Hour, Minute, Second;            /* 56 58 60 */
  uint16_t Reserved1;                       /* 62 */
  int32_t Timestamp;                        /* 64: seconds since 1970 UTC */
  uint16_t Millisecond;                     /* 68 */
  uint16_t Reserved2;                       /* 70 */
  uint32_t ExtValue1, ExtValue2, ExtValue3; /* 72 76 80 */
  uint32_t IntraFlag;                       /* 84 */
  uint32_t ErrorFlags;                      /* 88 */
} FSX_FrameInfo;

/* One index entry, and the position record of the file walk. 20 bytes.
 * dateTime is a packed date-time: second, minute, hour, day, month and
 * year - 2000 in 6, 6, 5, 5, 4 and 6 bits from the least significant bit
 * (for block files, the date the block's frames get). In every-frame indexes of start-code files, entries of frames
 * that are not key frames carry dateTime 0 (such frames hold no date); predicted frames carry their frame number,
 * counted with the key frames (IFrameRate 0), audio and auxiliary frames frame number 0 (IFrameRate -1). */
typedef struct FSX_IndexRecord {
  uint32_t offset, frameNumber, length;
  int32_t IFrameRate;
  uint32_t dateTime;
} FSX_IndexRecord;

typedef struct FSX_Timeout {
  int32_t seconds;
  int32_t microseconds;
} FSX_Timeout;

typedef struct FSX_IvsObjectInfo { /* 92 bytes */
  uint32_t objectId;
  uint32_t typeFlag;
  uint16_t points[10][4];
  uint32_t pointCount;
} FSX_IvsObjectInfo;

typedef struct FSX_IvsObjectInfoEx { /* 232 bytes */
  int32_t marker;
  uint32_t objectId;
  uint32_t typeFlag;
  uint16_t points[10][4];
  uint32_t pointCount;
  uint32_t objectType;
  uint32_t objectIndex;
  uint8_t listByte;
  uint8_t reserved[127];
} FSX_IvsObjectInfoEx;

typedef struct FSX_IvsTableRef { /* 8 bytes with 32-bit pointers, 16 with 64 */
  uint32_t length;
  const uint8_t* entries;
} FSX_IvsTableRef;

typedef int(FSX_CALL* FSX_FrameCallback)(const FSX_FrameInfo* frame, const FSX_IndexRecord* position, void* userData);

/*
 * FSX_CreateStream() makes a stream handle: the host pushes bytes with
 * FSX_InputData. bufferSize is the capacity of the handle's stream buffer,
 * which holds frames that straddle two pushes; 0 means 1,572,864 bytes, sizes
 * from 1 to 65,535 are raised to 65,536, and sizes above 0x7FFFFFF0 are
 * refused with -18. Frames of at least the capacity are reported with lengths
 * 0 and FSX_ERR_LENGTH. Answers 0 and sets *outHandle; -13 for a null
 * outHandle; -18 when the handle cannot be created (*outHandle set to null).
 */
FSX_API int FSX_CALL FSX_CreateStream(uint32_t bufferSize, FSX_HANDLE* outHandle);

/*
 * FSX_CreateFile() makes a file handle for the named file (the whole name is
 * kept). It parses nothing: see FSX_ParseFile and the index functions.
 * Answers 0; -13 for a null pointer, a file that does not exist, or a name
 * that is not a regular file (a directory, a FIFO, a device); -18.
 */
FSX_API int FSX_CALL FSX_CreateFile(const char* fileName, FSX_HANDLE* outHandle);

/* FSX_Destroy() removes a handle: 0, or -17 when it is not (or no longer) known. */
FSX_API int FSX_CALL FSX_Destroy(FSX_HANDLE handle);

/*
 * FSX_InputData() pushes length bytes of a stream. While the format is not
 * known the bytes are scanned for it; -20 when it is not recognised (the
 * bytes are dropped). Frames cut from the bytes wait in the handle's queues
 * until taken or until the next push. length <= 0 answers 0 at once; null
 * data -13; otherwise length. -1 when memory ran out while the bytes were
 * cut: no frame of them waits (some might be missing), and the handle has
 * forgotten the stream (its format, the bytes it carried from earlier
 * pushes); the bytes of this push are dropped, and the next push is the
 * start of a stream again, its format detected afresh (push the same bytes
 * again to retry them). The handle stays usable.
 */
FSX_API int FSX_CALL FSX_InputData(FSX_HANDLE handle, const uint8_t* data, int32_t length);

/*
 * FSX_GetNextFrame() copies the oldest frame that is not audio (video,
 * auxiliary and damaged-data frames) into *out: 0, or 1 when none waits;
 * -13 for a null out (recorded as last error). FSX_GetNextAudio() does the
 * same for audio frames. FSX_GetMediaFrame() takes frames of every kind in
 * arrival order; it answers -1 for a null out before it looks at the handle.
 */
FSX_API int FSX_CALL FSX_GetNextFrame(FSX_HANDLE handle, FSX_FrameInfo* out);
FSX_API int FSX_CALL FSX_GetNextAudio(FSX_HANDLE handle, FSX_FrameInfo* out);
FSX_API int FSX_CALL FSX_GetMediaFrame(FSX_HANDLE handle, FSX_FrameInfo* out);

/* FSX_ClearBuffer() drops carried bytes and waiting frames: 0, -16 with no format yet. */
FSX_API int FSX_CALL FSX_ClearBuffer(FSX_HANDLE handle);

/*
 * FSX_GetRemainData() copies the bytes carried to the next push (a tail
 * without a complete frame) into buffer: at most *inOutLength bytes; stores
 * the number copied there and answers the full carried count. A null buffer
 * with a non-null inOutLength sets it to 0 and answers 0; both null: -13.
 * -16 with no format yet.
 */
FSX_API int FSX_CALL FSX_GetRemainData(FSX_HANDLE handle, uint8_t* buffer, uint32_t* inOutLength);

/* FSX_GetLastError() answers the handle's last recorded result. */
FSX_API int FSX_CALL FSX_GetLastError(FSX_HANDLE handle);

/*
 * FSX_CreateFileIndexEx() builds an index of a file handle's file on a worker
 * thread (indexMode 0: key frames, other: every frame) and waits for it,
 * without limit when timeout is null. A negative total time-out does not
 * wait. Answers the number of entries; -12 when the index cannot be opened
 * (also for a name that is not a regular file, or out of memory), its
 * worker cannot start, or the build ran out of memory (no index is left:
 * FSX_GetIndexByOffset answers -16 until a later build succeeds); -14 for a
 * stream handle; -15 at the time-out (the build goes on: call again, or
 * FSX_WaitForCreateIndexComplete). Entries of frames that a file which
 * shrank during the build (until a wait returns its count) no longer holds
 * whole are dropped.
 */
FSX_API int FSX_CALL FSX_CreateFileIndexEx(FSX_HANDLE handle, const FSX_Timeout* timeout, int32_t indexMode);

/* FSX_WaitForCreateIndexComplete() waits for the build: the entry count; -12 when the build
 * ran out of memory; -14; -17. */
FSX_API int FSX_CALL FSX_WaitForCreateIndexComplete(FSX_HANDLE handle);

/*
 * FSX_ParseFile() reads the handle's file (by its name, afresh at every call)
 * into memory the handle owns, as large as the file, and cuts every frame of
 * it at once; the frames point into that copy, which stays until the next
 * FSX_ParseFile or FSX_Destroy. A payload read after the file shrank, was
 * replaced or deleted is the file's bytes as the parse read them: the copy
 * never changes under the host. A file that shrinks while it is read is
 * parsed as far as it could be read (its last frame then comes out as
 * damaged data, as at the end of any file cut short). Detection looks at
 * the file as it is read, in windows of 65,548 bytes that begin every
 * 61,440 bytes, and the frames are cut from the first window in which it
 * recognises a format (the file's start, where a recording begins there;
 * bytes before the format in that window come out as damaged data, bytes
 * before the window are not kept), whether or not the handle knew its
 * format already. A file in which it recognises none is read once with
 * memory for one piece (about 1 MB) and answers -20; on a handle that knows
 * its format it is cut whole. The memory of released copies is kept
 * (up to 64 MB) for later parses of any handle. Answers 0; -12 when nothing
 * can be read (an empty file) or the copy cannot be had (out of memory, or a
 * file larger than half the machine's memory), or when memory ran out while
 * it was cut (no frames wait then, and the format is detected afresh by the
 * next parse or push); -13 when it cannot be opened or is not a regular
 * file; -14; -20 no format recognised.
 */
FSX_API int FSX_CALL FSX_ParseFile(FSX_HANDLE handle);

/*
 * FSX_GetIndexByOffset() copies entry number position of the built index:
 * 0; -13 for a null out or a position out of range (*out zeroed); -14; -16
 * when no index is built.
 */
FSX_API int FSX_CALL FSX_GetIndexByOffset(FSX_HANDLE handle, uint32_t position, FSX_IndexRecord* out);

/*
 * FSX_ParseIvsFrame() decodes an IVS analytics frame (MediaType 3, SubType 7)
 * while its bytes are still in place. kind 0: the object list into
 * FSX_IvsObjectInfo records, answering the object count; kind 1: the IVS
 * table into one FSX_IvsTableRef (outSize at least its size), answering 0;
 * kind 2: the object list into FSX_IvsObjectInfoEx records, answering 232 x
 * the records written; any other kind 0. -1 for a null frame or one that is
 * not an IVS frame. The readers never read past PayloadLength bytes of the
 * payload nor write past outSize bytes of out: a list whose counts run past
 * the payload is cut after the last object that lies wholly inside it (kind 0
 * answers the number of those objects), and a table whose entry count runs
 * past the frame's extension records answers -3. Kind 1's reported length
 * is 4 x the entry count, never more than outSize. For objects with more
 * than 10 points, 10 are copied. The failures besides -1 (FSX_EREFUSED):
 * FSX_EIVS_VERSION (-2), FSX_EIVS_COUNT (-3) and FSX_EIVS_ROOM (-4), as
 * listed with the result codes; kind 2 also answers -1 for a null out or an
 * outSize of 0 or less, and 0 for a list of no objects.
 */
FSX_API int FSX_CALL FSX_ParseIvsFrame(const FSX_FrameInfo* frame, void* out, int32_t outSize, int32_t kind);

/*
 * FSX_EnableError() sets the error mode (0, 1 or 2; default 2) that the next
 * detected format uses to cut payloads at embedded sync marks. 0 always.
 */
FSX_API int FSX_CALL FSX_EnableError(FSX_HANDLE handle, int32_t mode);

/* FSX_GetFrameCount() counts waiting frames: kind 2 audio, any other video. */
FSX_API int FSX_CALL FSX_GetFrameCount(FSX_HANDLE handle, int32_t kind);

/*
 * FSX_Reset() with mode 0 forgets the format (the next push detects it
 * again); mode 2 keeps carried bytes and waiting frames; any other mode drops
 * them. 0 always.
 */
FSX_API int FSX_CALL FSX_Reset(FSX_HANDLE handle, int32_t mode);

/*
 * FSX_CallBack() walks a JXMF or start-code file frame by frame on the
 * caller's thread, calling callback(frame, position, userData) once per
 * frame; a negative answer stops the walk. A walk not stopped ends with one
 * call with two null pointers. Answers 0 when the walk ran, 1 when the file
 * cannot be opened or is not a regular file or memory ran out (before the
 * first call: no call is made; during the walk: it ends there, with the
 * end-of-walk call), -1 for a null name or callback or a negative offset, -2
 * for a block (00 00 01 F2) file. FSX_CallBackEx() starts at the signed
 * 64-bit offset offsetHigh:offsetLow; FSX_CallBackAndAES() also takes a key,
 * which no format uses.
 */
FSX_API int FSX_CALL FSX_CallBack(const char* fileName, FSX_FrameCallback callback, void* userData);
FSX_API int FSX_CALL FSX_CallBackEx(const char* fileName, FSX_FrameCallback callback, void* userData,
                                    uint32_t offsetLow, int32_t offsetHigh);
FSX_API int FSX_CALL FSX_CallBackAndAES(const char* fileName, FSX_FrameCallback callback, void* userData,
                                        uint32_t offsetLow, int32_t offsetHigh, const void* key);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* The record layouts are part of the interface. */
#ifdef __cplusplus
#define FSX_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define FSX_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
FSX_STATIC_ASSERT(sizeof(FSX_FrameInfo) == (sizeof(void*) == 4 ? 92 : 104), "FSX_FrameInfo layout");
FSX_STATIC_ASSERT(sizeof(FSX_IndexRecord) == 20, "FSX_IndexRecord layout");
FSX_STATIC_ASSERT(sizeof(FSX_Timeout) == 8, "FSX_Timeout layout");
FSX_STATIC_ASSERT(sizeof(FSX_IvsObjectInfo) == 92, "FSX_IvsObjectInfo layout");
FSX_STATIC_ASSERT(sizeof(FSX_IvsObjectInfoEx) == 232, "FSX_IvsObjectInfoEx layout");
FSX_STATIC_ASSERT(sizeof(FSX_IvsTableRef) == (sizeof(void*) == 4 ? 8 : 16), "FSX_IvsTableRef layout");

#endif /* FRAMESIFT_H */
