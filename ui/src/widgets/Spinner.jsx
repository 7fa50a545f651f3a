import { LoaderCircle } from 'lucide-react';

export function Spinner({ size = 28, className = '' }) {
  return <LoaderCircle size={size} className={`animate-spin text-brand ${className}`} role="progressbar" aria-busy="true" />;
}
