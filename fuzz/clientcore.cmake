# The client's readers of peer-controlled bytes: rich message bodies, event
# arguments and the rich-message assembly.
if(TARGET clientcore)
  zevi_add_fuzzer(fuzz_clientcore_messages SOURCES clientcore_messages.cpp LIBS zevi::clientcore)
endif()

# Conversation logs read back into the history index.
if(TARGET clientcore)
  zevi_add_fuzzer(fuzz_history_logs SOURCES history_logs.cpp LIBS zevi::clientcore)
endif()
