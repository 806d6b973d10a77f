// One assistant session against the tool server with the official MCP TypeScript SDK.
// Usage: node session.mjs URL PACKAGE_PATH MERGED_PATH; prints what the server answered as one JSON line.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [url, packagePath, mergedPath] = process.argv.slice(2);
const client = new Client({ name: "quorvex-sdk-test", version: "1.0.0" });
const transport = new StreamableHTTPClientTransport(new URL(url));
const errors = [];
client.onerror = (error) => errors.push(String(error));

const call = (name, args) => client.callTool({ name, arguments: args });

await client.connect(transport);
const out = {
  server: client.getServerVersion(),
  capabilities: client.getServerCapabilities(),
  protocolVersion: transport.protocolVersion,
};
out.tools = (await client.listTools()).tools;
out.ping = await client.ping();
out.doctor = await call("doctor", {});
out.split = await call("nsp_split", { path: packagePath, chunk_mb: 1 });
out.merge = await call("nsp_merge", { path: packagePath, out: mergedPath });
out.pad = await call("pad", { buttons: ["a", "b"] });
out.unknown = await call("no_such_tool", {});
await client.close();
out.errors = errors;
console.log(JSON.stringify(out));
