import { useMemo } from 'preact/hooks';
import { RequestGate } from '../requestGate';

/** A request gate that lives as long as the page. */
export function useGate(): RequestGate {
  return useMemo(() => new RequestGate(), []);
}
