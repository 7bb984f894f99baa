# Fuzz targets of the media path.

# The media datagram handlers of the client session and of the relay.
if(TARGET mediawire AND TARGET mediarelay)
  zevi_add_fuzzer(fuzz_media_datagram SOURCES media/MediaDatagramFuzz.cpp
    LIBS zevi::mediawire zevi::mediarelay zevi::testfakes)
endif()

# Received video: any byte string handed to the decoder wrapper, including
# streams that declare another picture size or format.
if(TARGET camcodec)
  zevi_add_fuzzer(fuzz_video_decoder SOURCES media/VideoDecoderFuzz.cpp LIBS zevi::camcodec)
endif()
