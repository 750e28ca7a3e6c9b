#pragma once
// Writes the relay servers of g_lstVssNode into Config/VssInfo.xml: one
// Kavo2Node element per server, in list order, under the existing root.
// A missing file is not created; a file that does not load is left alone.
// Returns true when the file was written.
bool WriteVssInfoFile();
