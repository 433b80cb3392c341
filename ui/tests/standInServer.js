import http from 'node:http';

// A loopback HTTP server for tests. route(req, body) returns {status, headers, body}
// (body text or object, sent as JSON) or null to never answer.
export async function startServer(route) {
  const requests = [];
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const raw = Buffer.concat(chunks);
      const record = { method: req.method, url: req.url, headers: req.headers, raw, text: raw.toString('utf8') };
      try {
        record.json = JSON.parse(record.text);
      } catch {
        record.json = undefined;
      }
      requests.push(record);
      const reply = route(record);
      if (!reply) return; // leave the request hanging
      const isText = typeof reply.body === 'string' || Buffer.isBuffer(reply.body);
      res.writeHead(reply.status || 200, {
        'Content-Type': isText ? 'text/plain' : 'application/json',
        ...(reply.headers || {}),
      });
      res.end(isText ? reply.body : JSON.stringify(reply.body));
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    port,
    origin: `http://127.0.0.1:${port}`,
    requests,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}
